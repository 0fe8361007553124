// zelvan-cli keys, sign and verify: keys the openssl program reads, signatures that
// pass between the two both ways, and a private key that is never shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "core/trust/signature.h"
#include "support/printers.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

struct Ran {
    int code;
    QString out;
    QString err;
};

Ran run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

Ran cli(const QStringList& args) {
    return run(QStringLiteral(ZELVAN_CLI_PATH), args);
}
Ran openssl(const QStringList& args) {
    return run(QStringLiteral("openssl"), args);
}

}  // namespace

TEST(CliKeys, GenerateWritesAPrivateKeyForItsOwnerAloneAndShowsOnlyTheFingerprint) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("keys"));
    const Ran made =
        cli({QStringLiteral("keys"), QStringLiteral("generate"), QStringLiteral("--out"), folder});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString key = QDir(folder).filePath(QStringLiteral("zelvan-sign.key"));
    const QString pub = QDir(folder).filePath(QStringLiteral("zelvan-sign.pub"));
    EXPECT_EQ(QFile::permissions(key),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QString fingerprint = PublicKey::load(pub).fingerprint();
    EXPECT_TRUE(made.out.contains(QStringLiteral("Відбиток: ") + fingerprint))
        << made.out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{4} ){7}[0-9A-F]{4}$"))
                    .match(fingerprint)
                    .hasMatch());
    // The private key's text is printed nowhere.
    const QByteArray secret = read(key);
    ASSERT_TRUE(secret.contains("PRIVATE KEY"));
    for (const QString& shown : {made.out, made.err}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("PRIVATE KEY")));
        EXPECT_FALSE(shown.toUtf8().contains(secret.mid(28, 40)));
    }
    // openssl reads both, and agrees on the public key.
    EXPECT_EQ(
        openssl({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout")})
            .out.toUtf8(),
        read(pub));

    // Never over keys in use.
    const Ran again =
        cli({QStringLiteral("keys"), QStringLiteral("generate"), QStringLiteral("--out"), folder});
    EXPECT_EQ(again.code, 2);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже є"))) << again.err.toStdString();
    EXPECT_EQ(read(key), secret);
}

TEST(CliKeys, SignaturesPassBetweenZelvanAndOpensslBothWays) {
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours"));
    ASSERT_EQ(
        cli({QStringLiteral("keys"), QStringLiteral("generate"), QStringLiteral("--out"), ours})
            .code,
        0);
    const QString key = QDir(ours).filePath(QStringLiteral("zelvan-sign.key"));
    const QString pub = QDir(ours).filePath(QStringLiteral("zelvan-sign.pub"));
    const QString file = dir.filePath(QStringLiteral("оновлення 1.zip"));
    write(file, QByteArray(100000, 'z') + "end");

    // Signed by zelvan-cli, checked by openssl.
    const Ran signedHere = cli({QStringLiteral("sign"), file, QStringLiteral("--key"), key});
    ASSERT_EQ(signedHere.code, 0) << signedHere.err.toStdString();
    EXPECT_EQ(read(file + QStringLiteral(".sig")).size(), 64);
    const Ran checked =
        openssl({QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-pubin"),
                 QStringLiteral("-inkey"), pub, QStringLiteral("-rawin"), QStringLiteral("-in"),
                 file, QStringLiteral("-sigfile"), file + QStringLiteral(".sig")});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString() << checked.err.toStdString();
    const Ran verified = cli({QStringLiteral("verify"), file, QStringLiteral("--pub"), pub});
    EXPECT_EQ(verified.code, 0);
    EXPECT_EQ(verified.out, QStringLiteral("Підпис дійсний\n"));

    // Signed by openssl with its own key, checked by zelvan-cli.
    const QString theirs = dir.filePath(QStringLiteral("theirs.key"));
    const QString theirsPub = dir.filePath(QStringLiteral("theirs.pub"));
    ASSERT_EQ(openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                       QStringLiteral("ed25519"), QStringLiteral("-out"), theirs})
                  .code,
              0);
    ASSERT_EQ(openssl({QStringLiteral("pkey"), QStringLiteral("-in"), theirs,
                       QStringLiteral("-pubout"), QStringLiteral("-out"), theirsPub})
                  .code,
              0);
    ASSERT_EQ(openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                       theirs, QStringLiteral("-rawin"), QStringLiteral("-in"), file,
                       QStringLiteral("-out"), file + QStringLiteral(".sig")})
                  .code,
              0);
    EXPECT_EQ(cli({QStringLiteral("verify"), file, QStringLiteral("--pub"), theirsPub}).code, 0);
    // ... and refused against our key, with the reason and the key expected.
    const Ran refused = cli({QStringLiteral("verify"), file, QStringLiteral("--pub"), pub});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("не відповідає файлу")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(PublicKey::load(pub).fingerprint()))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains(QStringLiteral("Підпис дійсний")));
}

TEST(CliKeys, WhatCannotBeCheckedEndsWithOne) {
    QTemporaryDir dir;
    ASSERT_EQ(cli({QStringLiteral("keys"), QStringLiteral("generate"), QStringLiteral("--out"),
                   dir.path()})
                  .code,
              0);
    const QString pub = dir.filePath(QStringLiteral("zelvan-sign.pub"));
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    write(file, "archive");
    struct Case {
        const char* what;
        QString pubKey;
        std::function<void()> prepare;
        QString says;
    };
    const Case cases[] = {
        {"no signature", pub, [] {}, QStringLiteral("немає підпису")},
        {"a truncated signature", pub,
         [&] { write(file + QStringLiteral(".sig"), QByteArray(63, 'x')); },
         QStringLiteral("пошкоджений")},
        {"a public key that is not a key", file,
         [&] { write(file + QStringLiteral(".sig"), QByteArray(64, 'x')); },
         QStringLiteral("не є відкритим ключем")},
        {"a key file far larger than a key", dir.filePath(QStringLiteral("huge.pub")),
         [&] { write(dir.filePath(QStringLiteral("huge.pub")), QByteArray(100000, 'x')); },
         QStringLiteral("\"%1\" не є файлом відкритого ключа Ed25519.")
             .arg(dir.filePath(QStringLiteral("huge.pub")))},
        {"a folder for the key", dir.path(), [] {}, QStringLiteral("не прочитано: це папка.")},
        {"a missing key file", dir.filePath(QStringLiteral("none.pub")), [] {},
         QStringLiteral("файл або папку не знайдено")},
        {"a signature that is a folder", pub,
         [&] {
             QFile::remove(file + QStringLiteral(".sig"));
             QDir().mkpath(file + QStringLiteral(".sig"));
         },
         QStringLiteral("не прочитано: це папка.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const Ran r = cli({QStringLiteral("verify"), file, QStringLiteral("--pub"), c.pubKey});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_EQ(cli({QStringLiteral("verify"), file}).code, 2);  // no key named
}
