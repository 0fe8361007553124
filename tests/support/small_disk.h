#pragma once

#include <QDir>
#include <QProcess>
#include <QString>

namespace zelvan::test {

// A small, separate file system (tmpfs) mounted on a folder for the life of the object,
// to see what happens when a disk is full. Mounting needs root; `mounted` says whether
// it worked, and a test without it is skipped.
class SmallDisk {
  public:
    SmallDisk(const QString& folder, int kilobytes) : folder_(folder) {
        QDir().mkpath(folder);
        mounted =
            QProcess::execute(
                QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~SmallDisk() {
        if (mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted = false;

  private:
    QString folder_;
};

}  // namespace zelvan::test
