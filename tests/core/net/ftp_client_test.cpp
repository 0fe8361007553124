#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/net/ftp_client.h"
#include "support/ftp_server.h"
#include "support/printers.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

QByteArray pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

FtpAccount account(const FtpServer& server, const QString& user = QStringLiteral("zelvan"),
                   const QString& password = QStringLiteral("secret")) {
    return {server.address(), user, password, false, false, {}};
}

}  // namespace

TEST(FtpClient, ConnectsOrSaysWhy) {
    FtpServer server;
    FtpClient good(account(server));
    EXPECT_NO_THROW(good.connect());

    FtpClient wrong(account(server, QStringLiteral("zelvan"), QStringLiteral("nope")));
    try {
        wrong.connect();
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(e.kind(), FtpError::Kind::Login);
        EXPECT_EQ(e.message(), QStringLiteral("Сервер %1 не прийняв ім'я користувача або пароль.")
                                   .arg(server.address()));
    }

    // A port nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    FtpClient down({QStringLiteral("127.0.0.1:%1").arg(closed),
                    QStringLiteral("zelvan"),
                    QStringLiteral("secret"),
                    false,
                    false,
                    {}});
    try {
        down.connect();
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(e.kind(), FtpError::Kind::Connection);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Немає з'єднання з сервером 127.0.0.1:")))
            << e.message().toStdString();
    }
}

TEST(FtpClient, FoldersUploadsListsAndDownloads) {
    for (const bool active : {false, true}) {
        FtpServer server;
        FtpAccount a = account(server);
        a.activeMode = active;
        FtpClient client(a);
        client.connect();
        client.makeFolder(QStringLiteral("Otpravka/IN/12345"));
        client.makeFolder(QStringLiteral("Otpravka/IN/12345"));  // again: already there
        EXPECT_TRUE(QDir(server.path(QStringLiteral("Otpravka/IN/12345"))).exists());

        QTemporaryDir local;
        const QByteArray bytes = pattern(100 * 1024 + 77);
        write(local.filePath(QStringLiteral("дані 1.zip")), bytes);
        std::vector<qint64> reported;
        const QString uploaded = server.path(QStringLiteral("Otpravka/IN/12345/дані 1.zip"));
        client.uploadFile(local.filePath(QStringLiteral("дані 1.zip")),
                          QStringLiteral("Otpravka/IN/12345/дані 1.zip"),
                          [&](qint64 sent, qint64 total) {
                              EXPECT_EQ(total, bytes.size());
                              // The whole file is reported only once the server has it under its
                              // name.
                              EXPECT_EQ(sent == total, QFile::exists(uploaded)) << sent;
                              reported.push_back(sent);
                          });
        EXPECT_EQ(read(uploaded), bytes) << active;
        EXPECT_EQ(QDir(server.path(QStringLiteral("Otpravka/IN/12345")))
                      .entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("дані 1.zip")});
        ASSERT_GE(reported.size(), 2u);
        EXPECT_EQ(reported.back(), bytes.size());
        // Every byte handed over, the server's word awaited before the whole size.
        EXPECT_EQ(reported[reported.size() - 2], kUploadAwaitingServer);
        for (size_t i = 0; i + 2 < reported.size(); ++i)
            EXPECT_EQ(reported[i], qint64(i + 1) * 1024);
        // A later upload of the same name replaces it.
        write(local.filePath(QStringLiteral("дані 1.zip")), "new");
        client.uploadFile(local.filePath(QStringLiteral("дані 1.zip")),
                          QStringLiteral("Otpravka/IN/12345/дані 1.zip"));
        EXPECT_EQ(read(uploaded), "new");

        write(server.path(QStringLiteral("Otpravka/OUT/a.RAR")), "a");
        write(server.path(QStringLiteral("Otpravka/OUT/b.zip")), "b");
        write(server.path(QStringLiteral("Otpravka/OUT/c.rar")), pattern(300000));
        QStringList rars = client.list(QStringLiteral("Otpravka/OUT"), QStringLiteral("*.rar"));
        rars.sort();
        EXPECT_EQ(rars, (QStringList{QStringLiteral("a.RAR"), QStringLiteral("c.rar")}));
        EXPECT_EQ(client.list(QStringLiteral("Nowhere"), QStringLiteral("*.rar")), QStringList());

        client.download(QStringLiteral("Otpravka/OUT/c.rar"),
                        local.filePath(QStringLiteral("c.rar")));
        EXPECT_EQ(read(local.filePath(QStringLiteral("c.rar"))), pattern(300000));
        EXPECT_THROW(client.download(QStringLiteral("Otpravka/OUT/none.rar"),
                                     local.filePath(QStringLiteral("none.rar"))),
                     FtpError);
        EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("none.rar"))));
        EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("none.rar.part"))));
    }
}

TEST(FtpClient, ADownloadLargerThanItsLimitIsNotTaken) {
    FtpServer server;
    write(server.path(QStringLiteral("OUT/big.zip")), pattern(300000));
    FtpClient client(account(server, QStringLiteral("zelvan")));
    client.connect();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.zip"));
    try {
        client.download(QStringLiteral("OUT/big.zip"), target, 299999);
        ADD_FAILURE() << "taken";
    } catch (const FtpError& error) {
        EXPECT_EQ(error.kind(), FtpError::Kind::TooLarge);
        EXPECT_TRUE(error.message().contains(QStringLiteral("299999")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(QDir(local.path()).isEmpty());
    // Exactly the limit is taken, and the connection serves on.
    client.download(QStringLiteral("OUT/big.zip"), target, 300000);
    EXPECT_EQ(read(target), pattern(300000));
}

// An upload cut on the way, or one the server did not keep whole, never leaves a short
// file under the name the department takes; what was sent is removed when the server
// still answers.
TEST(FtpClient, ACutUploadLeavesNoShortFileUnderItsName) {
    QTemporaryDir local;
    const QByteArray bytes = pattern(2 * 1024 * 1024 + 5);
    write(local.filePath(QStringLiteral("31245_1_41.zip")), bytes);
    struct Case {
        const char* name;
        const char* user;
        bool killServer;  // the server dies half-way
        bool cancel;      // the user stops the transfer half-way
        bool leftoverRemoved;
    };
    const Case cases[] = {
        {"server killed", "zelvan", true, false, false},
        {"transfer stopped", "zelvan", false, true, true},
        {"server kept half", "lossy", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server;
        QDir().mkpath(server.path(QStringLiteral("Priyom/4242")));
        FtpClient client(account(server, QString::fromLatin1(c.user)));
        std::atomic_bool stop = false;
        client.setCancel(&stop);
        client.connect();
        qint64 highest = 0;
        try {
            client.uploadFile(local.filePath(QStringLiteral("31245_1_41.zip")),
                              QStringLiteral("Priyom/4242/31245_1_41.zip"),
                              [&](qint64 sent, qint64 total) {
                                  highest = std::max(highest, sent);
                                  if (sent < total / 2 || sent - 1024 >= total / 2) return;
                                  if (c.killServer) {
                                      server.process.kill();
                                      server.process.waitForFinished();
                                  }
                                  if (c.cancel) stop = true;
                              });
            ADD_FAILURE() << "the upload was reported whole";
        } catch (const FtpError& error) {
            EXPECT_NE(error.kind(), FtpError::Kind::Refused) << error.message().toStdString();
        }
        EXPECT_LT(highest, bytes.size()) << "100 % shown for a file the server does not have";
        EXPECT_FALSE(QFile::exists(server.path(QStringLiteral("Priyom/4242/31245_1_41.zip"))));
        EXPECT_EQ(QFile::exists(server.path(QStringLiteral("Priyom/4242/31245_1_41.zip.part"))),
                  !c.leftoverRemoved);
    }
}

// A hostile server neither fills the memory nor holds the program: an endless listing is
// refused at its limit, a download that never sends a byte and a server that never
// greets are given up after the stall time, and nothing is left behind.
TEST(FtpClient, AServerThatStallsOrFloodsIsGivenUp) {
    FtpServer server;
    write(server.path(QStringLiteral("OUT/answer.zip")), pattern(1000));
    QTemporaryDir local;
    QElapsedTimer clock;

    FtpAccount flooded = account(server, QStringLiteral("endless"));
    FtpClient endless(flooded);
    clock.start();
    try {
        endless.list(QStringLiteral("OUT"));
        ADD_FAILURE() << "an endless listing ended";
    } catch (const FtpError& error) {
        EXPECT_EQ(error.kind(), FtpError::Kind::TooLarge);
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Перелік папки \"OUT\" на сервері завеликий")))
            << error.message().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 30000);

    FtpAccount stalled = account(server, QStringLiteral("staller"));
    stalled.stallSeconds = 2;
    FtpClient staller(stalled);
    clock.restart();
    EXPECT_THROW(staller.download(QStringLiteral("OUT/answer.zip"),
                                  local.filePath(QStringLiteral("answer.zip"))),
                 FtpError);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(QDir(local.path()).isEmpty())
        << QDir(local.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();

    // Accepted by the kernel, never greeted.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FtpAccount mute{QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()),
                    QStringLiteral("zelvan"),
                    QStringLiteral("secret"),
                    false,
                    false,
                    {}};
    mute.stallSeconds = 2;
    FtpClient nobody(mute);
    clock.restart();
    try {
        nobody.connect();
        ADD_FAILURE() << "connected to a server that never spoke";
    } catch (const FtpError& error) {
        EXPECT_EQ(error.kind(), FtpError::Kind::Connection);
    }
    EXPECT_LT(clock.elapsed(), 15000);
}

TEST(FtpClient, ARefusedUploadIsAnError) {
    FtpServer server;
    QDir().mkpath(server.path(QStringLiteral("IN")));
    FtpClient reader(account(server, QStringLiteral("reader")));
    reader.connect();
    QTemporaryDir local;
    write(local.filePath(QStringLiteral("001.ftp")), "x\r\n");
    try {
        reader.uploadFile(local.filePath(QStringLiteral("001.ftp")), QStringLiteral("IN/001.ftp"));
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(e.kind(), FtpError::Kind::Refused);
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Сервер відмовив: передача файлу \"IN/001.ftp\"")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(server.path(QStringLiteral("IN/001.ftp"))));
}

TEST(FtpClient, ExplicitTls) {
    // A certificate for 127.0.0.1 made for this test, trusted by the client.
    QTemporaryDir keys;
    ASSERT_TRUE(makeCertificate(keys));
    FtpServer server(keys.filePath(QStringLiteral("both.pem")));
    FtpAccount a = account(server);
    a.tls = true;
    a.caFile = keys.filePath(QStringLiteral("cert.pem"));
    FtpClient client(a);
    client.connect();
    client.makeFolder(QStringLiteral("Otpravka/IN/7"));
    QTemporaryDir local;
    write(local.filePath(QStringLiteral("v.zip")), pattern(70000));
    client.uploadFile(local.filePath(QStringLiteral("v.zip")),
                      QStringLiteral("Otpravka/IN/7/v.zip"));
    EXPECT_EQ(read(server.path(QStringLiteral("Otpravka/IN/7/v.zip"))), pattern(70000));
    EXPECT_EQ(client.list(QStringLiteral("Otpravka/IN/7")), QStringList{QStringLiteral("v.zip")});
    client.download(QStringLiteral("Otpravka/IN/7/v.zip"),
                    local.filePath(QStringLiteral("back.zip")));
    EXPECT_EQ(read(local.filePath(QStringLiteral("back.zip"))), pattern(70000));

    // Without trusting the certificate the connection is refused, not made in the clear.
    FtpAccount untrusted = a;
    untrusted.caFile.clear();
    FtpClient doubtful(untrusted);
    try {
        doubtful.connect();
        FAIL();
    } catch (const FtpError& e) {
        EXPECT_EQ(e.kind(), FtpError::Kind::Connection);
    }
}
