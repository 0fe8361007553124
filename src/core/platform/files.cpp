#include "core/platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/base/error.h"

namespace zelvan {

namespace {

QString findExisting(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    }
    return {};
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void failWriting(const QString& path, int errorNumber) {
    throw ZelvanError(QStringLiteral("Не вдалося записати файл \"%1\": %2").arg(shown(path), systemErrorText(errorNumber)));
}

// A descriptor closed on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // Closes now and tells whether the close itself went well (a network or FUSE file
    // system may report a failed write only here).
    bool close() {
        const int rc = ::close(fd);
        fd = -1;
        return rc == 0;
    }
};

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

// A new file that nobody else can have made: created, never opened when it exists.
int createNew(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

void removeWithJournals(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

QString findFileIgnoringCase(const QString& folder, const QString& name) {
    const QString found = findExisting(folder, name);
    return found.isEmpty() ? QDir(folder).filePath(name) : found;
}

bool fileExistsIgnoringCase(const QString& folder, const QString& name) {
    return !findExisting(folder, name).isEmpty();
}

QString systemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC: return QStringLiteral("на диску немає вільного місця");
        case EDQUOT: return QStringLiteral("вичерпано дозволений обсяг диска");
        case EACCES:
        case EPERM: return QStringLiteral("немає прав доступу");
        case EROFS: return QStringLiteral("носій захищено від запису");
        case ENOENT: return QStringLiteral("файл або папку не знайдено");
        case ENOTDIR: return QStringLiteral("частина шляху не є папкою");
        case EISDIR: return QStringLiteral("це папка, а не файл");
        case EEXIST: return QStringLiteral("файл з такою назвою вже існує");
        case EIO: return QStringLiteral("помилка читання або запису (носій пошкоджено чи вийнято)");
        case ENODEV:
        case ENXIO: return QStringLiteral("пристрій недоступний (носій вийнято?)");
        case EFBIG: return QStringLiteral("файл завеликий для цього диска");
        case ENAMETOOLONG: return QStringLiteral("задовга назва файлу");
        case EMFILE:
        case ENFILE: return QStringLiteral("відкрито забагато файлів");
        case EBUSY:
        case ETXTBSY: return QStringLiteral("файл зайнятий іншою програмою");
        default: break;
    }
    return QStringLiteral("системна помилка %1 (%2)").arg(errorNumber).arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
}

void writeAtomically(const QString& path, const std::function<void(const QString& partial)>& produce,
                     const AtomicWrite& how) {
    const QFileInfo target(path);
    const QString partial = QDir(target.path())
                                .filePath(QStringLiteral("%1.%2.part")
                                              .arg(target.fileName())
                                              .arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QChar(u'0')));
    try {
        produce(partial);
        if (how.permissions) {
            if (!QFile::setPermissions(partial, *how.permissions)) failWriting(path, errno);
        } else if (target.exists()) {
            QFile::setPermissions(partial, QFile::permissions(path));
        }
        const QByteArray from = QFile::encodeName(partial);
        const QByteArray to = QFile::encodeName(path);
        if (how.keepExisting) {
            // Never over an existing file, even one made a moment ago by someone else.
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
                if (errno != EINVAL && errno != ENOSYS) failWriting(path, errno);
                if (::link(from.constData(), to.constData()) != 0) failWriting(path, errno);
                ::unlink(from.constData());
            }
        } else if (::rename(from.constData(), to.constData()) != 0) {
            failWriting(path, errno);
        }
    } catch (...) {
        removeWithJournals(partial);
        throw;
    }
    // A database written under the temporary name may have left an empty journal.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) QFile::remove(partial + QLatin1String(suffix));
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWrite& how) {
    writeAtomically(
        path,
        [&](const QString& partial) {
            Descriptor file{createNew(partial)};
            if (file.fd < 0 || !writeAll(file.fd, bytes.constData(), bytes.size()) || !file.close())
                failWriting(path, errno);
        },
        how);
}

void copyIntoNewFile(const QString& source, const QString& target) {
    Descriptor in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2").arg(shown(source), systemErrorText(errno)));
    Descriptor out{createNew(target)};
    if (out.fd < 0) failWriting(target, errno);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2").arg(shown(source), systemErrorText(errno)));
        if (got == 0) break;
        if (!writeAll(out.fd, buffer.constData(), got)) failWriting(target, errno);
    }
    if (!out.close()) failWriting(target, errno);
}

void copyFileAtomically(const QString& source, const QString& target, const AtomicWrite& how) {
    // A missing source is told before anything is made beside the target.
    if (::access(QFile::encodeName(source).constData(), R_OK) != 0)
        throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2").arg(shown(source), systemErrorText(errno)));
    writeAtomically(target, [&](const QString& partial) { copyIntoNewFile(source, partial); }, how);
}

}  // namespace zelvan
