#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

// Path of the file called `name` in `folder`, found without regard to letter case.
// When the folder holds no such file, the path made of the name as given.
QString findFileIgnoringCase(const QString& folder, const QString& name);

// True when `folder` holds a file called `name` in any letter case.
bool fileExistsIgnoringCase(const QString& folder, const QString& name);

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
};

// Owner read and write only: for files that hold a password or a copy of the data.
inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The one way the program writes a file whole or not at all: `produce` writes the
// content into the temporary path it is given (beside the target, in the same folder),
// which takes the target's name only when `produce` returned. When anything fails, the
// temporary file and any journal a database left beside it are removed, the target stays
// as it was, and the error goes on: a ZelvanError naming the target and the reason.
void writeAtomically(const QString& path, const std::function<void(const QString& partial)>& produce,
                     const AtomicWrite& how = {});

// Writes the bytes as one whole file (see writeAtomically).
void writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWrite& how = {});

// Copies a file's bytes into a new file (one that does not exist yet), as a step of a
// larger write; throws ZelvanError naming the file that failed and why.
void copyIntoNewFile(const QString& source, const QString& target);

// Copies a file as one whole file (see writeAtomically); a missing or unreadable source
// is an error naming the source.
void copyFileAtomically(const QString& source, const QString& target, const AtomicWrite& how = {});

}  // namespace zelvan
