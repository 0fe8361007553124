#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "core/base/error.h"
#include "core/os/files.h"
#include "support/printers.h"
#include "support/small_disk.h"

using namespace zelvan;

namespace {

void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(Files, FindsAFileWhateverTheLetterCase) {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("saveint.FRF")));
    touch(dir.filePath(QStringLiteral("Шаблон_2Д.docx")));
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("SaveInt.frf")),
              dir.filePath(QStringLiteral("saveint.FRF")));
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("шаблон_2д.DOCX")),
              dir.filePath(QStringLiteral("Шаблон_2Д.docx")));
    EXPECT_TRUE(fileExistsIgnoringCase(dir.path(), QStringLiteral("SAVEINT.frf")));
    EXPECT_FALSE(fileExistsIgnoringCase(dir.path(), QStringLiteral("SaveExtAll.frf")));
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("SaveExtAll.frf")),
              dir.filePath(QStringLiteral("SaveExtAll.frf")));
}

// A folder listed once answers as a listing per name would: whatever the letter case, the
// name as it stands first, a new name made of the name as given, and a file added later.
TEST(Files, AFolderListedOnceFindsEveryNameAsAListingPerNameWould) {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("saveint.FRF")));
    touch(dir.filePath(QStringLiteral("Шаблон_2Д.docx")));
    touch(dir.filePath(QStringLiteral("Two.txt")));
    touch(dir.filePath(QStringLiteral("two.TXT")));
    FolderNames names(dir.path());
    for (const char* name : {"SaveInt.frf", "шаблон_2д.DOCX", "two.TXT", "TWO.txt", "new.docx"})
        EXPECT_EQ(names.pathOf(QString::fromUtf8(name)),
                  findFileIgnoringCase(dir.path(), QString::fromUtf8(name)))
            << name;
    touch(dir.filePath(QStringLiteral("New.DOCX")));
    names.add(dir.filePath(QStringLiteral("New.DOCX")));
    EXPECT_EQ(names.pathOf(QStringLiteral("new.docx")), dir.filePath(QStringLiteral("New.DOCX")));
}

TEST(Files, AtomicWriteReplacesWholeOrReportsWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    touch(path, "old");
    writeFileAtomically(path, "new contents");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new contents"));

    try {
        writeFileAtomically(dir.filePath(QStringLiteral("missing/b.ini")), "x");
        FAIL() << "no error";
    } catch (const ZelvanError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не вдалося записати файл")))
            << e.message().toStdString();
    }
}

TEST(Files, AFailedWriteLeavesNeitherAPartNorAJournalAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Znachenie.DB"));
    touch(path, "old");
    try {
        writeAtomically(path, [](const QString& partial) {
            touch(partial, "half");
            touch(partial + QStringLiteral("-wal"), "journal");
            touch(partial + QStringLiteral("-shm"), "index");
            throw ZelvanError(QStringLiteral("на диску немає вільного місця"));
        });
        FAIL() << "no error";
    } catch (const ZelvanError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("на диску немає вільного місця"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Znachenie.DB")});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST(Files, KeepingAnExistingFileRefusesToReplaceIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zelvan-2026.sqlite"));
    touch(path, "first backup");
    EXPECT_THROW(writeFileAtomically(path, "second", {.keepExisting = true}), ZelvanError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first backup"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A new file is made with the mode asked for; an existing one keeps its own.
    writeFileAtomically(dir.filePath(QStringLiteral("new")), "x", {.permissions = kPrivateFile});
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("new"))) &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    writeFileAtomically(path, "replaced");
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadGroup);
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::ReadOther);
}

TEST(Files, AFullDiskIsToldInWords) {
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    test::SmallDisk small(disk, 64);
    if (!small.mounted) GTEST_SKIP() << "mounting a small disk needs root";
    const QString path = QDir(disk).filePath(QStringLiteral("big.bin"));
    try {
        writeFileAtomically(path, QByteArray(1 << 20, 'x'));
        FAIL() << "no error";
    } catch (const ZelvanError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Не вдалося записати файл \"%1\": на диску немає вільного місця")
                      .arg(path));
    }
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A file from outside is read only when it is a regular file within its limit: a FIFO
// would hold the program on open(), a device or a growing file would never end, a link
// could point anywhere. Each is refused at once, by name and kind.
TEST(Files, OnlyARegularFileWithinItsLimitIsRead) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    QFile regular(at("plain.txt"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("0123456789");
    regular.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo.zip")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(at("plain.txt"), at("link.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.sig")));
    ASSERT_TRUE(QDir().mkpath(at("folder.docx")));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(at("socket.db"));
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        QString path;
        Links links;
        qint64 limit;
        const char* why;  // empty when the file is read
    };
    const Case cases[] = {
        {at("plain.txt"), Links::Refused, 10, ""},
        {at("plain.txt"), Links::Refused, 9, "він більший за 9 байтів"},
        {at("fifo.zip"), Links::Refused, -1, "це канал, а не звичайний файл"},
        {at("fifo.zip"), Links::Followed, -1, "це канал, а не звичайний файл"},
        {at("link.txt"), Links::Refused, -1, "це посилання на інший файл"},
        {at("link.txt"), Links::Followed, -1, ""},
        {at("zero.sig"), Links::Refused, -1, "це посилання на інший файл"},
        {at("zero.sig"), Links::Followed, -1, "це пристрій, а не звичайний файл"},
        {QStringLiteral("/dev/zero"), Links::Followed, 100, "це пристрій, а не звичайний файл"},
        {at("folder.docx"), Links::Refused, -1, "це папка"},
        {at("socket.db"), Links::Refused, -1, ""},  // a socket cannot be opened at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::string why = c.why;
        try {
            const QByteArray bytes = readRegularFile(c.path, c.limit, c.links);
            EXPECT_TRUE(why.empty()) << "read";
            EXPECT_EQ(bytes, "0123456789");
        } catch (const ZelvanError& error) {
            EXPECT_TRUE(error.message().contains(c.path)) << error.message().toStdString();
            if (!why.empty()) {
                EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.why)))
                    << error.message().toStdString();
            } else {
                EXPECT_TRUE(c.path.endsWith(QStringLiteral(".db")))
                    << error.message().toStdString();
            }
        }
        // A copy refuses the same, and a link at all, and leaves nothing behind.
        const QString copy = dir.filePath(QStringLiteral("copy"));
        if (why.empty() && c.path == at("plain.txt")) {
            EXPECT_NO_THROW(copyIntoNewFile(c.path, copy, {}, c.limit));
            QFile::remove(copy);
        } else {
            EXPECT_THROW(copyIntoNewFile(c.path, copy, {}, c.limit), ZelvanError);
            EXPECT_FALSE(QFile::exists(copy));
        }
    }
    ::close(sock);
}
