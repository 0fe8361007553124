#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <string>

namespace zelvan::test {

// Writes a file for a test, making its folder first.
inline void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file's bytes; empty when it cannot be read.
inline QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file or folder (0600, 0700, ...); -1 when it is not there.
inline int modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                      : -1;
}

// Every file and folder below `root` with its bytes (a folder as "<folder>"). The
// shared-memory index of an open database is left out (readers write into it), and so is
// the empty file the program locks its database folder with.
inline QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("-shm")) || path.endsWith(QStringLiteral("/.zelvan.lock")))
            continue;
        const QString relative = QDir(root).relativeFilePath(path);
        tree.insert(relative, it.fileInfo().isDir() ? QByteArray("<folder>") : read(path));
    }
    return tree;
}

// What differs between two trees, for the failure message.
inline std::string differences(const QMap<QString, QByteArray>& before,
                               const QMap<QString, QByteArray>& after) {
    std::string text;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            text += " added " + it.key().toStdString();
        else if (before.value(it.key()) != it.value())
            text += " changed " + it.key().toStdString();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) text += " removed " + it.key().toStdString();
    return text;
}

}  // namespace zelvan::test
