#pragma once

// libcurl, libarchive, libcrypto and libxlsxwriter serve the exchange, the Word templates,
// the signatures and the spreadsheets only. They are loaded
// when first needed instead of at every start of the program: loading them, with the
// TLS, Kerberos, LDAP and compression libraries they bring, took a third of the time to
// the first window. Their headers give the types and constants; the functions are
// called through the tables below.

#include <archive.h>
#include <archive_entry.h>
// Calls go through pointers, which curl's checking macros for its options cannot wrap;
// `curlSetOption` below keeps the check that matters (no `int` where curl reads a long).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <xlsxwriter.h>

#include <type_traits>

namespace zelvan {

// One name a line: the lists are read, not formatted.
// clang-format off
#define ZELVAN_CURL_FUNCTIONS(X) \
    X(curl_global_init)          \
    X(curl_global_cleanup)       \
    X(curl_easy_init)            \
    X(curl_easy_cleanup)         \
    X(curl_easy_reset)           \
    X(curl_easy_setopt)          \
    X(curl_easy_getinfo)         \
    X(curl_easy_perform)         \
    X(curl_easy_strerror)        \
    X(curl_slist_append)         \
    X(curl_slist_free_all)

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

#define ZELVAN_CRYPTO_FUNCTIONS(X) \
    X(EVP_PKEY_CTX_new_id)         \
    X(EVP_PKEY_CTX_free)           \
    X(EVP_PKEY_keygen_init)        \
    X(EVP_PKEY_keygen)             \
    X(EVP_PKEY_free)               \
    X(EVP_PKEY_get_id)             \
    X(EVP_PKEY_get_raw_public_key) \
    X(EVP_MD_CTX_new)              \
    X(EVP_MD_CTX_free)             \
    X(EVP_DigestSignInit)          \
    X(EVP_DigestSign)              \
    X(EVP_DigestVerifyInit)        \
    X(EVP_DigestVerify)            \
    X(BIO_new_mem_buf)             \
    X(BIO_new)                     \
    X(BIO_s_mem)                   \
    X(BIO_ctrl)                    \
    X(BIO_free)                    \
    X(PEM_read_bio_PUBKEY)         \
    X(PEM_read_bio_PrivateKey)     \
    X(PEM_write_bio_PUBKEY)        \
    X(PEM_write_bio_PrivateKey)    \
    X(EVP_PKEY_new_raw_public_key) \
    X(ERR_get_error)               \
    X(ERR_error_string_n)          \
    X(ERR_clear_error)
#define ZELVAN_XLSXWRITER_FUNCTIONS(X) \
    X(workbook_new_opt)               \
    X(workbook_add_worksheet)         \
    X(workbook_add_format)            \
    X(workbook_set_properties)        \
    X(workbook_close)                 \
    X(lxw_workbook_free)              \
    X(worksheet_write_number)         \
    X(worksheet_write_string)         \
    X(worksheet_write_blank)          \
    X(worksheet_merge_range)          \
    X(worksheet_freeze_panes)         \
    X(worksheet_set_column_pixels)    \
    X(format_set_num_format)          \
    X(format_set_font_color)          \
    X(format_set_bg_color)            \
    X(format_set_pattern)             \
    X(format_set_border)              \
    X(format_set_border_color)        \
    X(format_set_align)               \
    X(lxw_strerror)
// clang-format on

// A function of the library by its own name: the name is a declarator, never an expression.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define ZELVAN_LIBRARY_FUNCTION(name) decltype(&::name) name;

struct CurlLibrary {
    ZELVAN_CURL_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

struct ArchiveLibrary {
    ZELVAN_ARCHIVE_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

struct CryptoLibrary {
    ZELVAN_CRYPTO_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

struct XlsxWriterLibrary {
    ZELVAN_XLSXWRITER_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

#undef ZELVAN_LIBRARY_FUNCTION

// The library, loaded on the first call (once for the whole program, from any thread).
// Throws ZelvanError, saying which library is missing, when it cannot be loaded.
const CurlLibrary& curlLibrary();
const ArchiveLibrary& archiveLibrary();
const CryptoLibrary& cryptoLibrary();
const XlsxWriterLibrary& xlsxWriterLibrary();

// curl reads an option's value as a long, a pointer or a curl_off_t, by the option; an
// `int` or a `bool` passed through its variadic call would be read as garbage.
template <typename Value>
CURLcode curlSetOption(const CurlLibrary& curl, CURL* handle, CURLoption option, Value value) {
    static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> ||
                      std::is_pointer_v<Value> || std::is_null_pointer_v<Value>,
                  "a curl option takes a long, a curl_off_t or a pointer");
    return curl.curl_easy_setopt(handle, option, value);
}

}  // namespace zelvan
