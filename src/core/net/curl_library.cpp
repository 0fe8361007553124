#include "core/net/curl_library.h"

namespace zelvan {

const CurlLibrary& curlLibrary() {
    static const CurlLibrary loaded = [] {
        CurlLibrary library{};
        LibraryLoader loader("libcurl.so.4");
        ZELVAN_CURL_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

}  // namespace zelvan
