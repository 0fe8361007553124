#!/usr/bin/python3
"""The layer check against tiny source trees made here: a tree that keeps the rules
passes, and each kind of breach is caught with its file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")


def run(tree):
    with tempfile.TemporaryDirectory() as src:
        for path, text in tree.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run(["/usr/bin/python3", CHECKER, src], capture_output=True, text=True)
        return done.returncode, done.stdout


GOOD = {
    "core/base/error.h": "#pragma once\n#include <QString>\n",
    "core/storage/sqlite_database.cpp": '#include "core/base/error.h"\n#include <sqlite3.h>\n'
                                        'exec("PRAGMA quick_check"); sqlite3_libversion(); // rowid\n',
    "core/exchange/medium.cpp": '#include "core/storage/sqlite_database.h"\n',
    "ui/exchange/ftp_form.cpp": '#include "core/app/ftp_session.h"\n',
    "core/formats/zip_archive.cpp": '#include "core/os/files.h"\n#include <archive.h>\n#include <pugixml.hpp>\n',
    "core/net/ftp_client.cpp": '#include "core/formats/zip_archive.h"\n#include <curl/curl.h>\n',
    "core/trust/signature.cpp": '#include "core/net/ftp_client.h"\n#include <openssl/evp.h>\n',
    "core/model/tdm.cpp": '#include "core/storage/database.h"\nQSqlQuery q = db.exec(QStringLiteral("select 1 from SORG"));\n',
    "paint/report_pdf.cpp": '#include <QPdfWriter>\n#include "core/base/error.h"\n',
    "ui/app/dialog.cpp": '#include <QDialog>\n#include "core/model/tdm.h"\n',
    "ui/main/main_form.cpp": '#include "ui/app/dialog.h"\n',
    "cli/cli.cpp": '#include "paint/report_pdf.h"\n',
    "print/print_module.cpp": '#include <QPrintDialog>\n#include "print/print_module.h"\n',
    "ui/app/print_pages.cpp": '#include "print/print_module.h"\n',
}


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        code, out = run(GOOD)
        self.assertEqual(code, 0, out)
        self.assertIn("layer rules: ok", out)

    def test_each_breach_is_named_with_its_file_and_line(self):
        cases = [
            ("core/model/card.cpp", "// the card\n#include <QWidget>\n", "core/model/card.cpp:2: core includes <QWidget>"),
            ("core/model/card.cpp", "#include <QtWidgets/QLabel>\n", "core/model/card.cpp:1: core includes <QtWidgets/QLabel>"),
            ("core/model/card.cpp", "#include <QColor>\n", "core/model/card.cpp:1: core includes <QColor> (QtGui)"),
            ("core/model/card.cpp", '#include "ui/app/dialog.h"\n', 'core/model/card.cpp:1: core includes "ui/app/dialog.h"'),
            ("core/os/files.cpp", '#include "core/model/tdm.h"\n', "a folder that comes after it"),
            ("core/os/files.cpp", '#include "core/storage/database.h"\n', "a folder that comes after it"),
            ("core/storage/db.cpp", '#include "core/net/ftp_client.h"\n', "a folder that comes after it"),
            ("core/model/card.cpp", "#include <curl/curl.h>\n", "<curl/curl.h> belongs under core/net only"),
            ("core/formats/zip.cpp", "#include <sqlite3.h>\n", "<sqlite3.h> belongs under core/storage only"),
            ("core/net/ftp.cpp", "#include <archive.h>\n", "<archive.h> belongs under core/formats only"),
            ("core/formats/x.cpp", "#include <openssl/evp.h>\n", "<openssl/evp.h> belongs under core/trust only"),
            ("core/platform/x.cpp", '#include "core/base/error.h"\n', "core/platform is not a folder of the layout"),
            ("core/formula/run.cpp", "void f() { QApplication::processEvents(); }\n", "core calls QApplication"),
            ("paint/pdf.cpp", "#include <QPushButton>\n", "paint includes the widget header <QPushButton>"),
            ("cli/main.cpp", '#include "ui/main/main_form.h"\n', 'cli includes "ui/main/main_form.h"'),
            ("ui/app/prompter.cpp", '#include "ui/main/main_form.h"\n', "ui/app includes"),
            ("cli/print.cpp", '#include "print/print_module.h"\n', "only the windows load the print module"),
            ("print/print_module.cpp", '#include "core/base/error.h"\n', "the print module includes"),
            ("ui/main/list.cpp", 'auto q = db.exec(QStringLiteral("select NAME from S_FORM"));\n',
             "ui/main/list.cpp:1: ui holds SQL"),
            ("cli/cli.cpp", '#include "paint/report_pdf.h"\nrun(" DELETE from SORG");\n', "cli/cli.cpp:2: cli holds SQL"),
            ("cli/cli.cpp", "#include <QSqlQuery>\n", "cli/cli.cpp:1: cli includes QSqlQuery"),
            ("ui/app/about.cpp", '#include "core/storage/database.h"\n', "ui includes core/storage/database.h"),
            ("core/formula/run.cpp", 'forEachRow(db, QStringLiteral("select 1 from S_FORM where x"), {}, f);\n',
             "core/formula/run.cpp:1: core/formula holds SQL"),
            ("core/entry/form.cpp", "QSqlQuery q = db.exec(text);\n", "core/entry/form.cpp:1: core/entry uses QSqlQuery"),
            ("core/model/schema.cpp", 'db.exec(QStringLiteral("select name from sqlite_master"));\n',
             "core/model/schema.cpp:1: sqlite_master is the SQLite engine's own"),
            ("core/model/card.cpp", 'db.exec(QStringLiteral("PRAGMA foreign_keys=ON"));\n',
             "core/model/card.cpp:1: PRAGMA foreign_keys is the SQLite engine's own"),
            ("core/model/card.cpp", 'db.exec(QStringLiteral("delete from SORG where rowid = :id"));\n',
             "rowid is the SQLite engine's own"),
            ("core/storage/database.cpp", "sqlite3_exec(handle, text, 0, 0, 0);\n", "sqlite3_exec is the SQLite engine's own"),
            ("core/model/tdm.cpp", '#include "core/storage/sqlite_database.h"\n',
             "above the storage seam the program talks to core/storage/database.h"),
            ("ui/exchange/ftp_form.cpp", '#include "core/net/ftp_line.h"\n', "they reach FTP through core/app"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path, text=text):
                code, out = run({**GOOD, path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_message_typed_both_in_the_windows_and_the_command_line_is_named(self):
        tree = {
            **GOOD,
            "ui/exchange/ftp.cpp": 'tell(QStringLiteral("Відправлення даних завершилося."));\n',
            "cli/cli_ftp.cpp": '\nout << QStringLiteral("Відправлення даних завершилося.");\n',
        }
        code, out = run(tree)
        self.assertEqual(code, 1, out)
        self.assertIn('cli/cli_ftp.cpp:2: the text "Відправлення даних завершилося." is typed in ui/ too '
                      "(ui/exchange/ftp.cpp:1)", out)
        # A text of one side alone, or a Latin one, is no repeat.
        tree["cli/cli_ftp.cpp"] = 'out << QStringLiteral("Відправлення заявки"); open("SaveInt.frf");\n'
        tree["ui/exchange/ftp.cpp"] = 'open("SaveInt.frf");\n'
        code, out = run(tree)
        self.assertEqual(code, 0, out)

    def test_a_cycle_between_folders_is_named(self):
        code, out = run({**GOOD, "core/model/a.cpp": '#include "core/dict/b.h"\n', "core/dict/b.cpp": '#include "core/model/a.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("include cycle between folders: core/dict -> core/model -> core/dict", out)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=1).result
    sys.exit(0 if result.wasSuccessful() else 1)
