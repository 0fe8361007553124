#include "core/formats/archive_extract.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <cerrno>
#include <memory>

#include "core/formats/archive_library.h"
#include "core/os/files.h"

namespace zelvan {

namespace {

struct ReadCloser {
    void operator()(archive* a) const { archiveLibrary().archive_read_free(a); }
};

using Reader = std::unique_ptr<archive, ReadCloser>;

Reader newReader() {
    const ArchiveLibrary& lib = archiveLibrary();
    Reader reader(lib.archive_read_new());
    lib.archive_read_support_format_rar(reader.get());
    lib.archive_read_support_format_rar5(reader.get());
    lib.archive_read_support_format_zip(reader.get());
    lib.archive_read_support_format_7zip(reader.get());
    lib.archive_read_support_filter_all(reader.get());
    // Windows archivers write names that are not marked as Unicode in the DOS code page
    // (866 for Cyrillic); names marked as UTF-8 are read as UTF-8 all the same.
    lib.archive_read_set_format_option(reader.get(), "zip", "hdrcharset", "CP866");
    lib.archive_read_set_format_option(reader.get(), "rar", "hdrcharset", "CP866");
    return reader;
}

QString entryName(const ArchiveLibrary& lib, archive_entry* entry) {
    const char* utf8 = lib.archive_entry_pathname_utf8(entry);
    QString name =
        utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(lib.archive_entry_pathname(entry));
    // Archives made on Windows may separate folders with backslashes.
    name.replace(u'\\', u'/');
    return name;
}

// The entry's path inside the folder, or empty when it is absolute or leaves it.
QString safeRelativePath(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || (name.size() > 1 && name.at(1) == u':'))
        return {};
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) return {};
        parts << part;
    }
    return parts.join(u'/');
}

// Where the bytes of one entry go.
class EntrySink {
  public:
    virtual ~EntrySink() = default;
    virtual void write(const char* data, qint64 length) = 0;
    virtual void finish() = 0;
};

// Walks the entries of an opened archive with every check, handing each file's bytes to
// the sink `open` gives for its relative path.
class Walk {
  public:
    Walk(archive* reader, const QString& shown, const ExtractLimits& limits)
        : lib(archiveLibrary()), reader_(reader), shown_(shown), limits_(limits) {}

    ArchiveRefusedError refused(const QString& why) const {
        return ArchiveRefusedError(QStringLiteral("Архів \"%1\" відхилено: %2").arg(shown_, why));
    }
    ArchiveError damaged() const {
        const char* why = lib.archive_error_string(reader_);
        return ArchiveError(
            QStringLiteral("Архів \"%1\" пошкоджений або неповний: %2")
                .arg(shown_, why ? QString::fromUtf8(why)
                                 : QStringLiteral("дані записів не збігаються з їхнім описом")));
    }

    void run(const std::function<void(const QString& relative)>& directory,
             const std::function<std::unique_ptr<EntrySink>(const QString& relative)>& open,
             const std::function<void()>& tick,
             const std::function<bool(const QString& relative)>& wanted = {}) {
        archive_entry* entry = nullptr;
        int rc;
        while ((rc = lib.archive_read_next_header(reader_, &entry)) == ARCHIVE_OK ||
               rc == ARCHIVE_WARN) {
            const QString name = entryName(lib, entry);
            const QString relative = safeRelativePath(name);
            if (relative.isEmpty()) {
                // Only the archive's own top folder may have no path of its own.
                if (name.isEmpty() || name == QStringLiteral("/") || name == QStringLiteral("./"))
                    continue;
                throw refused(
                    QStringLiteral("шлях \"%1\" виходить за межі папки розпакування.").arg(name));
            }
            if (lib.archive_entry_symlink(entry) || lib.archive_entry_hardlink(entry) ||
                lib.archive_entry_symlink_utf8(entry) || lib.archive_entry_hardlink_utf8(entry) ||
                lib.archive_entry_filetype(entry) == AE_IFLNK)
                throw refused(
                    QStringLiteral("запис \"%1\" є посиланням, а посилань в архіві бути не може.")
                        .arg(name));
            if (++entries_ > limits_.maxEntries)
                throw refused(QStringLiteral("у ньому більше %1 файлів.").arg(limits_.maxEntries));
            // Two entries that would land on one file (on the department's Windows, where
            // letter case does not count) make it unclear which one is meant.
            const QString folded = relative.toCaseFolded();
            const auto type = lib.archive_entry_filetype(entry);
            if (type == AE_IFDIR) {
                if (files_.contains(folded))
                    throw refused(
                        QStringLiteral("назва \"%1\" трапляється в ньому двічі.").arg(relative));
                folders_.insert(folded);
                directory(relative);
                continue;
            }
            if (type != AE_IFREG)
                throw refused(QStringLiteral("запис \"%1\" не є звичайним файлом.").arg(name));
            if (files_.contains(folded) || folders_.contains(folded))
                throw refused(QStringLiteral("назва \"%1\" трапляється в ньому двічі (без огляду "
                                             "на великі й малі літери).")
                                  .arg(relative));
            files_.insert(folded);

            // A file nobody wants is passed by unread: its size counts for nothing.
            if (wanted && !wanted(relative)) {
                if (lib.archive_read_data_skip(reader_) != ARCHIVE_OK) throw damaged();
                continue;
            }
            const qint64 declared =
                lib.archive_entry_size_is_set(entry) ? lib.archive_entry_size(entry) : -1;
            if (declared > limits_.maxEntryBytes) throw entryTooLarge(relative);
            if (declared > 0 && total_ + declared > limits_.maxTotalBytes) throw totalTooLarge();
            const std::unique_ptr<EntrySink> sink = open(relative);
            qint64 size = 0;
            char buffer[1 << 16];
            la_ssize_t got;
            while ((got = lib.archive_read_data(reader_, buffer, sizeof buffer)) > 0) {
                size += got;
                total_ += got;
                // A header that understates the size is a damaged (or hostile) archive.
                if (declared >= 0 && size > declared) throw damaged();
                if (size > limits_.maxEntryBytes) throw entryTooLarge(relative);
                if (total_ > limits_.maxTotalBytes) throw totalTooLarge();
                if (total_ > limits_.ratioFloorBytes &&
                    total_ / limits_.maxRatio > lib.archive_filter_bytes(reader_, -1))
                    throw refused(
                        QStringLiteral(
                            "дані в ньому стиснуто понад %1 разів: це не звичайний архів.")
                            .arg(limits_.maxRatio));
                sink->write(buffer, got);
                if ((size & ((qint64(16) << 20) - 1)) < got && tick) tick();
            }
            // A truncated or damaged entry is found by reading its data to the end.
            if (got < 0 || (declared >= 0 && size != declared)) throw damaged();
            sink->finish();
            if (tick) tick();
        }
        if (rc != ARCHIVE_EOF) throw damaged();
    }

  private:
    ArchiveRefusedError entryTooLarge(const QString& relative) const {
        return refused(QStringLiteral("файл \"%1\" з нього займав би понад %2 МБ.")
                           .arg(relative)
                           .arg(limits_.maxEntryBytes >> 20));
    }
    ArchiveRefusedError totalTooLarge() const {
        return refused(QStringLiteral("розпакований, він займав би понад %1 МБ.")
                           .arg(limits_.maxTotalBytes >> 20));
    }

    const ArchiveLibrary& lib;
    archive* reader_;
    QString shown_;
    const ExtractLimits& limits_;
    int entries_ = 0;
    qint64 total_ = 0;
    QSet<QString> files_;
    QSet<QString> folders_;
};

// A file of the staging folder: created new (never through a link, never over a file),
// every failure told with the system's reason.
class FileSink : public EntrySink {
  public:
    FileSink(const QString& path, const QString& shownArchive)
        : path_(path), shownArchive_(shownArchive) {
        fd_ = ::open(QFile::encodeName(path).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) fail(errno);
    }
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }
    void write(const char* data, qint64 length) override {
        while (length > 0) {
            const ssize_t done = ::write(fd_, data, size_t(length));
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) fail(errno);
            data += done;
            length -= done;
        }
    }
    void finish() override {
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) fail(errno);
    }

  private:
    [[noreturn]] void fail(int errorNumber) const {
        throw ArchiveError(
            QStringLiteral("Не вдалося записати файл \"%1\" з архіву \"%2\": %3")
                .arg(QDir::toNativeSeparators(path_), shownArchive_, systemErrorText(errorNumber)));
    }

    QString path_;
    QString shownArchive_;
    int fd_ = -1;
};

// Hands the bytes on as they come, without holding them.
class StreamSink : public EntrySink {
  public:
    explicit StreamSink(ArchiveFileReader reader) : reader_(std::move(reader)) {}
    void write(const char* data, qint64 length) override { reader_.bytes(data, length); }
    void finish() override {
        if (reader_.end) reader_.end();
    }

  private:
    ArchiveFileReader reader_;
};

class MemorySink : public EntrySink {
  public:
    explicit MemorySink(std::function<void(QByteArray&&)> done) : done_(std::move(done)) {}
    void write(const char* data, qint64 length) override { data_.append(data, qsizetype(length)); }
    void finish() override { done_(std::move(data_)); }

  private:
    QByteArray data_;
    std::function<void(QByteArray&&)> done_;
};

}  // namespace

QStringList extractArchive(const QString& archivePath, const QString& folder,
                           const ExtractLimits& limits, const std::function<void()>& tick,
                           const QString& shownName) {
    const ArchiveLibrary& lib = archiveLibrary();
    const QString shown = QDir::toNativeSeparators(shownName.isEmpty() ? archivePath : shownName);
    // A link, a FIFO or a device named like an archive is refused before it is read. (The
    // descriptor outlives the reader, which does not close it.)
    int fd = -1;
    try {
        fd = openRegularFile(archivePath, -1);
    } catch (const ZelvanError& error) {
        throw ArchiveError(error.message());
    }
    const auto closeArchive = qScopeGuard([&] { ::close(fd); });
    Reader reader = newReader();
    if (lib.archive_read_open_fd(reader.get(), fd, 1 << 16) != ARCHIVE_OK)
        throw ArchiveError(QStringLiteral("Архів \"%1\" не вдалося відкрити: це не архів RAR, ZIP "
                                          "чи 7z, або він пошкоджений.")
                               .arg(shown));
    const QDir target(folder);
    Walk walk(reader.get(), shown, limits);
    const auto makeFolder = [&](const QString& relative) {
        if (!target.mkpath(relative))
            throw walk.refused(QStringLiteral("не вдалося створити папку \"%1\".").arg(relative));
    };
    QStringList written;
    walk.run(
        makeFolder,
        [&](const QString& relative) {
            makeFolder(QFileInfo(relative).path());
            written << relative;
            return std::make_unique<FileSink>(target.filePath(relative), shown);
        },
        tick);
    return written;
}

namespace {

// Walks an archive held in memory, handing each file to the sink `open` gives.
void walkMemoryArchive(
    const QByteArray& bytes, const QString& shownName, const ExtractLimits& limits,
    const std::function<std::unique_ptr<EntrySink>(const QString& relative)>& open,
    const std::function<bool(const QString& relative)>& wanted = {}) {
    const ArchiveLibrary& lib = archiveLibrary();
    const QString shown = QDir::toNativeSeparators(shownName);
    Reader reader = newReader();
    // Read in blocks, so that the ratio of unpacked to packed bytes is known as it grows.
    struct Source {
        const QByteArray& bytes;
        qsizetype at = 0;
    } source{bytes};
    const auto read = [](archive*, void* data, const void** buffer) -> la_ssize_t {
        auto* s = static_cast<Source*>(data);
        const qsizetype length = std::min<qsizetype>(s->bytes.size() - s->at, 1 << 16);
        *buffer = s->bytes.constData() + s->at;
        s->at += length;
        return la_ssize_t(length);
    };
    const auto seek = [](archive*, void* data, la_int64_t offset, int whence) -> la_int64_t {
        auto* s = static_cast<Source*>(data);
        const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->bytes.size();
        s->at = qsizetype(std::clamp<qint64>(base + offset, 0, s->bytes.size()));
        return s->at;
    };
    lib.archive_read_set_read_callback(reader.get(), read);
    lib.archive_read_set_seek_callback(reader.get(), seek);
    lib.archive_read_set_callback_data(reader.get(), &source);
    if (lib.archive_read_open1(reader.get()) != ARCHIVE_OK)
        throw ArchiveError(
            QStringLiteral("Файл \"%1\" не є архівом: %2")
                .arg(shown, QString::fromUtf8(lib.archive_error_string(reader.get()))));
    Walk walk(reader.get(), shown, limits);
    walk.run([](const QString&) {}, open, {}, wanted);
}

}  // namespace

void readArchiveFiles(const QByteArray& bytes, const QString& shownName,
                      const ExtractLimits& limits,
                      const std::function<void(const QString& name, QByteArray&& data)>& file) {
    walkMemoryArchive(bytes, shownName, limits, [&](const QString& relative) {
        return std::make_unique<MemorySink>(
            [&file, relative](QByteArray&& data) { file(relative, std::move(data)); });
    });
}

void streamArchiveFiles(const QByteArray& bytes, const QString& shownName,
                        const ExtractLimits& limits,
                        const std::function<bool(const QString& name)>& wanted,
                        const std::function<ArchiveFileReader(const QString& name)>& open) {
    walkMemoryArchive(
        bytes, shownName, limits,
        [&](const QString& relative) { return std::make_unique<StreamSink>(open(relative)); },
        wanted);
}

}  // namespace zelvan
