#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <future>
#include <optional>

namespace zelvan {

// Path of the file called `name` in `folder`, found without regard to letter case.
// When the folder holds no such file, the path made of the name as given.
QString findFileIgnoringCase(const QString& folder, const QString& name);

// True when `folder` holds a file called `name` in any letter case.
bool fileExistsIgnoringCase(const QString& folder, const QString& name);

// The files of a folder by their names without regard to letter case, listed once: many
// files copied into one folder each find their target without the folder being listed
// again for every one of them.
class FolderNames {
  public:
    explicit FolderNames(const QString& folder);
    // The path of the file called `name` in any letter case (the name as it stands when it
    // is there so), or the path made of the name as given when there is none.
    QString pathOf(const QString& name) const;
    // A file was written by that path: later names find it.
    void add(const QString& path);

  private:
    QString folder_;
    QHash<QString, QString> byFolded_;  // case-folded name → the name on the disk
    QSet<QString> exact_;
};

// The reason of a failed system call, in Ukrainian, for the messages that name a file:
// a full disk, missing rights, a medium taken out are told apart.
QString systemErrorText(int errorNumber);

// How a file is written whole.
struct AtomicWrite {
    // The new file's permissions; without them the file keeps those of the file it
    // replaces, and a new file gets the usual ones.
    std::optional<QFileDevice::Permissions> permissions = std::nullopt;
    // An existing file of that name is never replaced: the write fails instead.
    bool keepExisting = false;
    // The content is on the disk (not only in the page cache) before the file takes its
    // name, and the name itself is on the disk when the write returns: for files on a
    // medium the user takes out next.
    bool durable = false;
};

// Whether a link at a file's own name is followed when the file is read: a file the user
// named may be one; a file on a medium, from a server or in an archive never is.
enum class Links { Refused, Followed };

// Opens a file for reading without ever waiting on it: only a regular file of at most
// `maxBytes` bytes (any size when negative) is taken, never a FIFO, a socket, a device or
// a folder. Returns the descriptor, which the caller closes; throws ZelvanError naming
// the file and saying why it was not read.
int openRegularFile(const QString& path, qint64 maxBytes, Links links = Links::Refused);

// The whole content of such a file.
QByteArray readRegularFile(const QString& path, qint64 maxBytes, Links links = Links::Refused);

// A folder below a medium's root, opened (and, when asked, made) one level at a time
// without following a link: a link, or anything but a folder, at any level below the root
// is refused. The folder stays open for the life of the object, and `path()` names it
// through that open descriptor ("/proc/self/fd/N"), so that everything read or written
// below it stays in that very folder, whatever is renamed or linked on the medium
// meanwhile. Throws ZelvanError naming the level that is not a folder.
class ConfinedFolder {
  public:
    ConfinedFolder(const QString& root, const QString& relative, bool create);
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    // The folder, named through its descriptor: for paths below it.
    const QString& path() const { return path_; }

  private:
    int fd_ = -1;
    QString path_;
};

// An exclusive lock on a folder (flock on a lock file in it), held for the life of the
// object, so that two runs of the program never change one folder at once. A run that
// finds the folder locked waits up to `waitMs` milliseconds, then gets `busyMessage` as
// a ZelvanError.
class FolderLock {
  public:
    static inline const QString kFileName = QStringLiteral(".zelvan.lock");
    FolderLock(const QString& folder, int waitMs, const QString& busyMessage);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

// A path for a message: one named through an open folder (ConfinedFolder::path) is shown
// by the folder's own name.
QString shownFilePath(const QString& path);

// Removes the entry `name` (a plain name, no path) of `folder` without ever leaving the
// folder: a file or a link is unlinked, a link never followed; a folder is removed with all
// it holds, each level opened without following a link. Whether it is gone.
bool removeInsideFolder(const QString& folder, const QString& name);

// Makes the folder and every missing parent, each new one readable by its owner alone
// (0700); folders that exist keep their mode. Whether the folder is there now.
bool makePrivateFolder(const QString& path);

// Owner read and write only: for files that hold a password or a copy of the data.
inline constexpr QFileDevice::Permissions kPrivateFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The one way the program writes a file whole or not at all: `produce` writes the
// content into the temporary path it is given (beside the target, in the same folder),
// which takes the target's name only when `produce` returned. When anything fails, the
// temporary file and any journal a database left beside it are removed, the target stays
// as it was, and the error goes on: a ZelvanError naming the target and the reason.
void writeAtomically(const QString& path,
                     const std::function<void(const QString& partial)>& produce,
                     const AtomicWrite& how = {});

// A file written whole under a temporary name beside its target, for writes that must
// end together: it takes the target's name on commit() (the steps writeAtomically takes
// once its content is written) and is removed, with any journal a database left beside
// it, when dropped without a commit.
class PendingFile {
  public:
    explicit PendingFile(const QString& path, const AtomicWrite& how = {});
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where the content is written.
    const QString& partial() const { return partial_; }
    // The temporary file takes the target's name; on failure it is removed and the
    // error goes on (a ZelvanError naming the target and the reason).
    void commit();

  private:
    QString path_;
    QString partial_;
    AtomicWrite how_;
    bool committed_ = false;
};

// Writes the bytes as one whole file (see writeAtomically).
void writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWrite& how = {});

// Copies a file's bytes into a new file (one that does not exist yet), as a step of a
// larger write; throws ZelvanError naming the file that failed and why. The source must
// be a regular file (not a link, FIFO or device) of at most `maxBytes` bytes (any size
// when negative). `tick` is called between pieces of a large copy, so that a window can
// stay responsive.
void copyIntoNewFile(const QString& source, const QString& target,
                     const std::function<void()>& tick = {}, qint64 maxBytes = -1);

// Takes the file's content to the disk (not only the page cache) before it returns; a
// medium that fails it fails with a ZelvanError naming the file and the reason.
void syncFile(const QString& path);

// Takes the file's content to the disk on a thread of its own, while the caller goes on
// with other work; the future holds the failure (a ZelvanError naming the file), if any.
// The file must stay in place until the future is ready.
std::future<void> syncInBackground(const QString& path);

// Copies a file as one whole file (see writeAtomically); a missing or unreadable source
// is an error naming the source.
void copyFileAtomically(const QString& source, const QString& target, const AtomicWrite& how = {});

}  // namespace zelvan
