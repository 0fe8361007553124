#pragma once

// libarchive: archives and the zip parts of documents and workbooks, loaded at its first use (see
// core/os/loaded_library.h).

#include <archive.h>
#include <archive_entry.h>

#include "core/os/loaded_library.h"

namespace zelvan {

// One name a line: the list is read, not formatted.
// clang-format off
#define ZELVAN_ARCHIVE_FUNCTIONS(X)          \
    X(archive_error_string)                  \
    X(archive_filter_bytes)                  \
    X(archive_read_new)                      \
    X(archive_read_free)                     \
    X(archive_read_support_format_rar)       \
    X(archive_read_support_format_rar5)      \
    X(archive_read_support_format_zip)       \
    X(archive_read_support_format_7zip)      \
    X(archive_read_support_filter_all)       \
    X(archive_read_set_format_option)        \
    X(archive_read_open_fd)                  \
    X(archive_read_set_read_callback)        \
    X(archive_read_set_seek_callback)        \
    X(archive_read_set_callback_data)        \
    X(archive_read_open1)                    \
    X(archive_read_next_header)              \
    X(archive_read_data)                     \
    X(archive_read_data_skip)                \
    X(archive_write_new)                     \
    X(archive_write_free)                    \
    X(archive_write_set_format_zip)          \
    X(archive_write_set_format_7zip)         \
    X(archive_write_set_options)             \
    X(archive_write_set_bytes_in_last_block) \
    X(archive_write_open)                    \
    X(archive_write_header)                  \
    X(archive_write_data)                    \
    X(archive_write_close)                   \
    X(archive_entry_new)                     \
    X(archive_entry_free)                    \
    X(archive_entry_pathname)                \
    X(archive_entry_pathname_utf8)           \
    X(archive_entry_symlink)                 \
    X(archive_entry_symlink_utf8)            \
    X(archive_entry_hardlink)                \
    X(archive_entry_hardlink_utf8)           \
    X(archive_entry_filetype)                \
    X(archive_entry_size_is_set)             \
    X(archive_entry_size)                    \
    X(archive_entry_set_pathname_utf8)       \
    X(archive_entry_set_filetype)            \
    X(archive_entry_set_symlink_utf8)        \
    X(archive_entry_set_size)                \
    X(archive_entry_set_perm)                \
    X(archive_entry_set_mtime)
// clang-format on

struct ArchiveLibrary {
    ZELVAN_ARCHIVE_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

// The library, loaded on the first call (once for the whole program, from any thread).
// Throws ZelvanError, saying that the library is missing, when it cannot be loaded.
const ArchiveLibrary& archiveLibrary();

}  // namespace zelvan
