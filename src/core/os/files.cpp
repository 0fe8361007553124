#include "core/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

const QString kOpenFolders = QStringLiteral("/proc/self/fd/");

QString shown(const QString& path) {
    return shownFilePath(path);
}

// A file from outside larger than it may be.
[[noreturn]] void refuseTooLarge(const QString& path, qint64 maxBytes) {
    throw ZelvanError(QStringLiteral("Файл \"%1\" не прочитано: він більший за %2 байтів.")
                          .arg(shown(path))
                          .arg(maxBytes));
}

[[noreturn]] void failWriting(const QString& path, int errorNumber) {
    throw ZelvanError(QStringLiteral("Не вдалося записати файл \"%1\": %2")
                          .arg(shown(path), systemErrorText(errorNumber)));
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
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
}

// A folder's entries (a new name) on the disk. File systems that cannot sync a folder
// (some FUSE ones) have nothing more to give, so that failure is not the write's.
void syncFolder(const QString& path) {
    Descriptor folder{
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);
}

void removeWithJournals(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

QString findFileIgnoringCase(const QString& folder, const QString& name) {
    const QString found = findExisting(folder, name);
    return found.isEmpty() ? QDir(folder).filePath(name) : found;
}

bool fileExistsIgnoringCase(const QString& folder, const QString& name) {
    return !findExisting(folder, name).isEmpty();
}

FolderNames::FolderNames(const QString& folder) : folder_(folder) {
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    byFolded_.reserve(entries.size());
    exact_.reserve(entries.size());
    for (const QString& entry : entries) {
        // The first of two names that differ in letter case only is the one found, as a
        // listing compared name by name would find it.
        const QString folded = entry.toCaseFolded();
        if (!byFolded_.contains(folded)) byFolded_.insert(folded, entry);
        exact_.insert(entry);
    }
}

QString FolderNames::pathOf(const QString& name) const {
    const QDir dir(folder_);
    if (exact_.contains(name)) return dir.filePath(name);
    const auto found = byFolded_.constFind(name.toCaseFolded());
    return dir.filePath(found == byFolded_.cend() ? name : *found);
}

void FolderNames::add(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    exact_.insert(name);
    if (!byFolded_.contains(name.toCaseFolded())) byFolded_.insert(name.toCaseFolded(), name);
}

QString systemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
            return QStringLiteral("на диску немає вільного місця");
        case EDQUOT:
            return QStringLiteral("вичерпано дозволений обсяг диска");
        case EACCES:
        case EPERM:
            return QStringLiteral("немає прав доступу");
        case EROFS:
            return QStringLiteral("носій захищено від запису");
        case ENOENT:
            return QStringLiteral("файл або папку не знайдено");
        case ENOTDIR:
            return QStringLiteral("частина шляху не є папкою");
        case EISDIR:
            return QStringLiteral("це папка, а не файл");
        case EEXIST:
            return QStringLiteral("файл з такою назвою вже існує");
        case EIO:
            return QStringLiteral("помилка читання або запису (носій пошкоджено чи вийнято)");
        case ENODEV:
        case ENXIO:
            return QStringLiteral("пристрій недоступний (носій вийнято?)");
        case EFBIG:
            return QStringLiteral("файл завеликий для цього диска");
        case ENAMETOOLONG:
            return QStringLiteral("задовга назва файлу");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("відкрито забагато файлів");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("файл зайнятий іншою програмою");
        default:
            break;
    }
    return QStringLiteral("системна помилка %1 (%2)")
        .arg(errorNumber)
        .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
}

PendingFile::PendingFile(const QString& path, const AtomicWrite& how)
    : path_(path),
      partial_(QDir(QFileInfo(path).path())
                   .filePath(QStringLiteral("%1.%2.part")
                                 .arg(QFileInfo(path).fileName())
                                 .arg(QRandomGenerator::global()->generate() % 1000000, 6, 10,
                                      QChar(u'0')))),
      how_(how) {}

PendingFile::~PendingFile() {
    if (!committed_) removeWithJournals(partial_);
}

void PendingFile::commit() {
    const QFileInfo target(path_);
    try {
        if (how_.durable) syncFile(partial_);
        if (how_.permissions) {
            if (!QFile::setPermissions(partial_, *how_.permissions)) failWriting(path_, errno);
        } else if (target.exists()) {
            QFile::setPermissions(partial_, QFile::permissions(path_));
        }
        const QByteArray from = QFile::encodeName(partial_);
        const QByteArray to = QFile::encodeName(path_);
        if (how_.keepExisting) {
            // Never over an existing file, even one made a moment ago by someone else.
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                            RENAME_NOREPLACE) != 0) {
                if (errno != EINVAL && errno != ENOSYS) failWriting(path_, errno);
                if (::link(from.constData(), to.constData()) != 0) failWriting(path_, errno);
                ::unlink(from.constData());
            }
        } else if (::rename(from.constData(), to.constData()) != 0) {
            failWriting(path_, errno);
        }
    } catch (...) {
        removeWithJournals(partial_);
        throw;
    }
    committed_ = true;
    // A database written under the temporary name may have left an empty journal.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(partial_ + QLatin1String(suffix));
    if (how_.durable) syncFolder(target.path());
}

QString shownFilePath(const QString& path) {
    if (path.startsWith(kOpenFolders)) {
        const qsizetype end = path.indexOf(u'/', kOpenFolders.size());
        const QString folder = end < 0 ? path : path.left(end);
        const QString target = QFile::symLinkTarget(folder);
        if (!target.isEmpty()) return QDir::toNativeSeparators(target + path.mid(folder.size()));
    }
    return QDir::toNativeSeparators(path);
}

ConfinedFolder::ConfinedFolder(const QString& root, const QString& relative, bool create) {
    // The root itself is the medium the user chose (a mount point may be reached through
    // a link); below it, nothing is followed.
    fd_ = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw ZelvanError(QStringLiteral("Папку \"%1\" не вдалося відкрити: %2")
                              .arg(shown(root), systemErrorText(errno)));
    QString reached = root;
    for (const QString& level : relative.split(u'/', Qt::SkipEmptyParts)) {
        reached = QDir(reached).filePath(level);
        const QByteArray name = QFile::encodeName(level);
        if (level == QStringLiteral("..") || level == QStringLiteral(".")) {
            ::close(fd_);
            throw ZelvanError(
                QStringLiteral("Шлях \"%1\" виходить за межі носія.").arg(shown(reached)));
        }
        if (create && ::mkdirat(fd_, name.constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(fd_);
            throw ZelvanError(QStringLiteral("Не вдалося створити папку \"%1\": %2")
                                  .arg(shown(reached), systemErrorText(error)));
        }
        const int next =
            ::openat(fd_, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd_);
        fd_ = next;
        if (fd_ >= 0) continue;
        if (error == ELOOP || error == ENOTDIR) {
            struct stat status {};
            const bool link = ::lstat(QFile::encodeName(reached).constData(), &status) == 0 &&
                              S_ISLNK(status.st_mode);
            throw ZelvanError(
                link ? QStringLiteral(
                           "На носії \"%1\" - посилання, а не папка; за посиланнями програма не "
                           "читає й не пише.")
                           .arg(shown(reached))
                     : QStringLiteral("На носії \"%1\" - файл, а не папка.").arg(shown(reached)));
        }
        throw ZelvanError(QStringLiteral("Папку \"%1\" не вдалося відкрити: %2")
                              .arg(shown(reached), systemErrorText(error)));
    }
    path_ = kOpenFolders + QString::number(fd_);
}

ConfinedFolder::~ConfinedFolder() {
    if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(const QString& folder, int waitMs, const QString& busyMessage) {
    const QString path = QDir(folder).filePath(kFileName);
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd_ < 0)
        throw ZelvanError(QStringLiteral("Не вдалося записати файл \"%1\": %2")
                              .arg(shown(path), systemErrorText(errno)));
    for (int waited = 0;; waited += 50) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= waitMs) break;
        ::usleep(50 * 1000);
    }
    ::close(fd_);
    fd_ = -1;
    throw ZelvanError(busyMessage);
}

FolderLock::~FolderLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

int openRegularFile(const QString& path, qint64 maxBytes, Links links) {
    // Opened without waiting: a FIFO or a device would hold the program on open().
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refused ? O_NOFOLLOW : 0);
    Descriptor file{::open(QFile::encodeName(path).constData(), flags)};
    const auto refuse = [&](const QString& why) {
        throw ZelvanError(QStringLiteral("Файл \"%1\" не прочитано: %2.").arg(shown(path), why));
    };
    if (file.fd < 0) {
        if (errno == ELOOP) refuse(QStringLiteral("це посилання на інший файл"));
        throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2")
                              .arg(shown(path), systemErrorText(errno)));
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2")
                              .arg(shown(path), systemErrorText(errno)));
    if (S_ISDIR(status.st_mode)) refuse(QStringLiteral("це папка"));
    if (S_ISFIFO(status.st_mode)) refuse(QStringLiteral("це канал, а не звичайний файл"));
    if (S_ISSOCK(status.st_mode)) refuse(QStringLiteral("це сокет, а не звичайний файл"));
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        refuse(QStringLiteral("це пристрій, а не звичайний файл"));
    if (!S_ISREG(status.st_mode)) refuse(QStringLiteral("це не звичайний файл"));
    if (maxBytes >= 0 && status.st_size > maxBytes) refuseTooLarge(path, maxBytes);
    // A regular file: its reads may block as usual.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return std::exchange(file.fd, -1);
}

QByteArray readRegularFile(const QString& path, qint64 maxBytes, Links links) {
    Descriptor file{openRegularFile(path, maxBytes, links)};
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2")
                                  .arg(shown(path), systemErrorText(errno)));
        if (got == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (maxBytes >= 0 && bytes.size() + got > maxBytes) refuseTooLarge(path, maxBytes);
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
}

bool makePrivateFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // From the first missing folder down, so that only the ones made here get the mode.
    QStringList missing;
    for (QString folder = absolute; !QFileInfo(folder).exists();
         folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (folder == QFileInfo(folder).path()) break;
    }
    for (const QString& folder : missing)
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    return QFileInfo(absolute).isDir();
}

void writeAtomically(const QString& path,
                     const std::function<void(const QString& partial)>& produce,
                     const AtomicWrite& how) {
    PendingFile file(path, how);
    produce(file.partial());
    file.commit();
}

void syncFile(const QString& path) {
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0 || ::fdatasync(file.fd) != 0) failWriting(path, errno);
}

std::future<void> syncInBackground(const QString& path) {
    return std::async(std::launch::async, [path] { syncFile(path); });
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

void copyIntoNewFile(const QString& source, const QString& target,
                     const std::function<void()>& tick, qint64 maxBytes) {
    Descriptor in{openRegularFile(source, maxBytes)};
    Descriptor out{createNew(target)};
    if (out.fd < 0) failWriting(target, errno);
    const auto failReading = [&] {
        throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\": %2")
                              .arg(shown(source), systemErrorText(errno)));
    };
    // A file that grows while it is copied is held to the same limit.
    qint64 total = 0;
    const auto count = [&](qint64 bytes) {
        total += bytes;
        if (maxBytes >= 0 && total > maxBytes) refuseTooLarge(source, maxBytes);
    };
    // The kernel copies between the files itself, without passing the bytes through this
    // process; file systems that cannot (or older kernels) get the plain read and write.
    constexpr size_t kPiece = size_t(64) << 20;
    bool inKernel = true;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kPiece, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            inKernel = false;
            break;
        }
        if (copied < 0) {
            // Tell a failing read from a failing write by the error itself.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EROFS)
                failWriting(target, errno);
            failReading();
        }
        if (copied == 0) break;
        count(copied);
        if (tick) tick();
    }
    if (!inKernel) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        qint64 sinceTick = 0;
        for (;;) {
            const ssize_t got = ::read(in.fd, buffer.data(), size_t(buffer.size()));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failReading();
            if (got == 0) break;
            count(got);
            if (!writeAll(out.fd, buffer.constData(), got)) failWriting(target, errno);
            sinceTick += got;
            if (tick && sinceTick >= qint64(kPiece)) {
                tick();
                sinceTick = 0;
            }
        }
    }
    if (!out.close()) failWriting(target, errno);
}

void copyFileAtomically(const QString& source, const QString& target, const AtomicWrite& how) {
    // A missing source, or one that is no regular file, is told before anything is made
    // beside the target.
    ::close(openRegularFile(source, -1));
    writeAtomically(
        target, [&](const QString& partial) { copyIntoNewFile(source, partial); }, how);
}

namespace {

// Removes the entry `name` of the folder open as `folderFd`: a file or a link by unlinking
// it (a link is never followed), a folder with all it holds, each level opened anew below
// the one before without following a link. A folder swapped for a link meanwhile is left.
bool removeEntryAt(int folderFd, const char* name, int depth) {
    struct stat status {};
    if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(status.st_mode)) return ::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT;
    if (depth > 64) return false;
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return false;
    }
    bool all = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        all = removeEntryAt(::dirfd(listing), entry->d_name, depth + 1) && all;
    }
    ::closedir(listing);
    return all && ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

bool removeInsideFolder(const QString& folder, const QString& name) {
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") return false;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool removed = removeEntryAt(fd, QFile::encodeName(name).constData(), 0);
    ::close(fd);
    return removed;
}

}  // namespace zelvan
