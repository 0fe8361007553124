#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/base/error.h"
#include "core/platform/files.h"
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
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("SaveInt.frf")), dir.filePath(QStringLiteral("saveint.FRF")));
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("шаблон_2д.DOCX")),
              dir.filePath(QStringLiteral("Шаблон_2Д.docx")));
    EXPECT_TRUE(fileExistsIgnoringCase(dir.path(), QStringLiteral("SAVEINT.frf")));
    EXPECT_FALSE(fileExistsIgnoringCase(dir.path(), QStringLiteral("SaveExtAll.frf")));
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("SaveExtAll.frf")),
              dir.filePath(QStringLiteral("SaveExtAll.frf")));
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
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не вдалося записати файл"))) << e.message().toStdString();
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Znachenie.DB")});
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
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("new"))) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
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
        EXPECT_EQ(e.message(), QStringLiteral("Не вдалося записати файл \"%1\": на диску немає вільного місця").arg(path));
    }
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList());
}
