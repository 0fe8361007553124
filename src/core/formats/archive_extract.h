#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "core/base/error.h"

namespace zelvan {

// An archive that cannot or must not be unpacked; the message says which and why.
class ArchiveError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

// A readable archive that must not be unpacked (a path outside, a link, the limits).
class ArchiveRefusedError : public ArchiveError {
  public:
    using ArchiveError::ArchiveError;
};

// Limits that keep a hostile or broken archive from filling the disk or the memory. Each
// is checked before an entry is written, from the size its header declares, and again
// while its bytes are written, from the bytes themselves.
struct ExtractLimits {
    int maxEntries = 10000;
    qint64 maxEntryBytes = qint64(200) << 20;  // 200 MB unpacked, one entry
    qint64 maxTotalBytes = qint64(1) << 30;    // 1 GB unpacked, all entries
    // Unpacked bytes for each byte of the archive read so far; a higher ratio is a
    // "bomb". Checked once more than `ratioFloorBytes` have been unpacked, so that small
    // files of blanks or zeros, which pack very well, are not refused.
    int maxRatio = 1000;
    qint64 ratioFloorBytes = qint64(1) << 20;
};

// Unpacks a RAR (4 or 5), ZIP or 7z archive, its kind told by its content, with its inner
// paths into `folder`: a staging folder, thrown away by the caller when this fails.
// Refused, with nothing ever written outside the folder: an entry whose path is absolute
// or leaves the folder; any link; two entries whose names differ in letter case only (or
// not at all); an archive beyond the limits; a damaged or truncated archive. Zip and RAR
// names not marked as Unicode are read in code page 866, as Windows archivers write them.
// Returns the relative paths of the files written. Throws ArchiveError naming the archive.
// The archive is named in messages as `shownName` (its path when empty): a private copy
// of an archive is told by the name of the file it was copied from.
QStringList extractArchive(const QString& archivePath, const QString& folder,
                           const ExtractLimits& limits = {}, const std::function<void()>& tick = {},
                           const QString& shownName = {});

// The same checks for an archive held in memory (a Word document): `file` is called
// with the name and the bytes of every file, in archive order; folders are skipped.
void readArchiveFiles(const QByteArray& bytes, const QString& shownName,
                      const ExtractLimits& limits,
                      const std::function<void(const QString& name, QByteArray&& data)>& file);

// What takes one file of an archive as it is unpacked: its bytes block by block, then the
// end of the file.
struct ArchiveFileReader {
    std::function<void(const char* data, qint64 length)> bytes;
    std::function<void()> end;
};

// The same checks for an archive held in memory read without holding any file whole: the
// files `wanted` takes, in archive order, go to the reader `open` gives for each; the others
// are passed by unread (their sizes count for none of the limits).
void streamArchiveFiles(const QByteArray& bytes, const QString& shownName,
                        const ExtractLimits& limits,
                        const std::function<bool(const QString& name)>& wanted,
                        const std::function<ArchiveFileReader(const QString& name)>& open);

}  // namespace zelvan
