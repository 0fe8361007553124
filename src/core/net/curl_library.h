#pragma once

// libcurl: the FTP client, loaded at its first use (see core/os/loaded_library.h).

// Calls go through pointers, which curl's checking macros for its options cannot wrap;
// `curlSetOption` below keeps the check that matters (no `int` where curl reads a long).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <type_traits>

#include "core/os/loaded_library.h"

namespace zelvan {

// One name a line: the list is read, not formatted.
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
// clang-format on

struct CurlLibrary {
    ZELVAN_CURL_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

// The library, loaded on the first call (once for the whole program, from any thread).
// Throws ZelvanError, saying that the library is missing, when it cannot be loaded.
const CurlLibrary& curlLibrary();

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
