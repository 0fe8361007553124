#!/usr/bin/python3
"""A real FTP server for the tests, on 127.0.0.1 and a free port printed on the first line.

Usage: ftp_server.py HOME [CERTFILE]
Users: "zelvan"/"secret" may do everything in HOME; "reader"/"secret" may only list and
read; "lossy"/"secret" may do everything, but the server keeps only the first half of each
file it receives from it, as a disk that failed would; "endless" gets folder listings that
never end, and "staller" downloads that never send a byte. With CERTFILE (key and certificate
in one PEM file) the server speaks explicit TLS."""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, FTPHandler
from pyftpdlib.servers import FTPServer

home = sys.argv[1]
authorizer = DummyAuthorizer()
authorizer.add_user("zelvan", "secret", home, perm="elradfmwMT")
authorizer.add_user("reader", "secret", home, perm="elr")
authorizer.add_user("lossy", "secret", home, perm="elradfmwMT")


authorizer.add_user("endless", "secret", home, perm="elradfmwMT")
authorizer.add_user("staller", "secret", home, perm="elradfmwMT")


def endless_names():
    number = 0
    while True:
        number += 1
        yield ("answer%012d.zip\r\n" % number).encode()


class Handler(FTPHandler):
    def on_file_received(self, file):
        if self.username == "lossy":
            os.truncate(file, os.path.getsize(file) // 2)

    def ftp_NLST(self, path):
        # "endless" gets a listing that never ends.
        if self.username == "endless":
            self.push_dtp_data(BufferedIteratorProducer(endless_names()), isproducer=True, cmd="NLST")
            return path
        return super().ftp_NLST(path)

    def ftp_RETR(self, file):
        # "staller" gets the answer that a transfer begins, and then nothing, ever.
        if self.username == "staller":
            self.respond("150 File status okay. About to open data connection.")
            return file
        return super().ftp_RETR(file)


handler = Handler
if len(sys.argv) > 2:
    from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler

    class DataHandler(TLS_DTPHandler):
        # pyftpdlib 1.5.7 closes a data channel that is asked whether it is readable
        # while its TLS handshake is still under way; keep it open until the handshake
        # is done.
        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            return super().readable()

    class TlsHandler(TLS_FTPHandler):
        dtp_handler = DataHandler

    TlsHandler.certfile = sys.argv[2]
    handler = TlsHandler
handler.authorizer = authorizer
handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
