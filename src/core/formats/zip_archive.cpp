#include "core/formats/zip_archive.h"

#include <QDir>
#include <memory>

#include "core/base/error.h"
#include "core/formats/archive_extract.h"
#include "core/formats/archive_library.h"

namespace zelvan {

namespace {

struct WriteCloser {
    void operator()(archive* a) const { archiveLibrary().archive_write_free(a); }
};

}  // namespace

std::vector<ZipEntry> readZip(const QByteArray& bytes, const QString& shownName) {
    std::vector<ZipEntry> entries;
    readArchiveFiles(bytes, shownName, {}, [&](const QString& name, QByteArray&& data) {
        entries.emplace_back(name, std::move(data));
    });
    return entries;
}

QByteArray writeZip(const std::vector<ZipEntry>& entries) {
    return writeArchive(entries, ArchiveFormat::Zip);
}

QByteArray writeArchive(const std::vector<ZipEntry>& entries, ArchiveFormat format) {
    const ArchiveLibrary& lib = archiveLibrary();
    std::unique_ptr<archive, WriteCloser> writer(lib.archive_write_new());
    if (format == ArchiveFormat::Zip) {
        lib.archive_write_set_format_zip(writer.get());
        lib.archive_write_set_options(writer.get(), "zip:hdrcharset=UTF-8,zip:compression=deflate");
    } else {
        lib.archive_write_set_format_7zip(writer.get());
    }
    // No padding of the last block: the archive ends where its data ends.
    lib.archive_write_set_bytes_in_last_block(writer.get(), 1);
    // The archive is assembled in memory: its final size is not known beforehand, so the
    // buffer grows as needed through the write callbacks.
    QByteArray out;
    // Deflated text is smaller than the text: room for all of it avoids growing the buffer.
    qsizetype total = 1024;
    for (const ZipEntry& file : entries) total += file.data.size() + file.name.size() + 128;
    out.reserve(total);
    const auto write = [](archive*, void* target, const void* data, size_t length) -> la_ssize_t {
        static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), qsizetype(length));
        return la_ssize_t(length);
    };
    if (lib.archive_write_open(writer.get(), &out, nullptr, write, nullptr) != ARCHIVE_OK)
        throw ZelvanError(QString::fromUtf8(lib.archive_error_string(writer.get())));
    for (const ZipEntry& file : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(lib.archive_entry_new(),
                                                                            lib.archive_entry_free);
        const QByteArray name = file.name.toUtf8();
        lib.archive_entry_set_pathname_utf8(entry.get(), name.constData());
        if (!file.linkTarget.isEmpty()) {
            lib.archive_entry_set_filetype(entry.get(), AE_IFLNK);
            lib.archive_entry_set_symlink_utf8(entry.get(), file.linkTarget.toUtf8().constData());
            lib.archive_entry_set_size(entry.get(), 0);
        } else {
            lib.archive_entry_set_filetype(entry.get(), AE_IFREG);
            lib.archive_entry_set_size(entry.get(), file.data.size());
        }
        lib.archive_entry_set_perm(entry.get(), 0644);
        // A fixed time keeps the same content byte-identical from run to run.
        lib.archive_entry_set_mtime(entry.get(), 1577836800, 0);
        if (lib.archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            (file.linkTarget.isEmpty() &&
             lib.archive_write_data(writer.get(), file.data.constData(),
                                    size_t(file.data.size())) != file.data.size()))
            throw ZelvanError(QString::fromUtf8(lib.archive_error_string(writer.get())));
    }
    if (lib.archive_write_close(writer.get()) != ARCHIVE_OK)
        throw ZelvanError(QString::fromUtf8(lib.archive_error_string(writer.get())));
    return out;
}

}  // namespace zelvan
