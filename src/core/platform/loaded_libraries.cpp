#include "core/platform/loaded_libraries.h"

#include <dlfcn.h>

#include "core/base/error.h"

namespace zelvan {

namespace {

// Opens a library by its name in the system's library folders (as the loader would at
// start) and finds every function of the table; any one missing fails the whole load.
class Loader {
  public:
    explicit Loader(const char* soname) : soname_(soname) {
        handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) fail(dlerror());
    }

    template <typename Function>
    void find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(handle_, name));
        if (!function) fail(dlerror());
    }

  private:
    [[noreturn]] void fail(const char* why) const {
        throw ZelvanError(
            QStringLiteral("Не вдалося завантажити бібліотеку %1: %2")
                .arg(QString::fromLatin1(soname_), why ? QString::fromLocal8Bit(why) : QString()));
    }

    const char* soname_;
    void* handle_ = nullptr;  // never closed: the functions stay in use until the program ends
};

}  // namespace

#define ZELVAN_FIND_FUNCTION(name) loader.find(library.name, #name);

const CurlLibrary& curlLibrary() {
    static const CurlLibrary loaded = [] {
        CurlLibrary library{};
        Loader loader("libcurl.so.4");
        ZELVAN_CURL_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

const ArchiveLibrary& archiveLibrary() {
    static const ArchiveLibrary loaded = [] {
        ArchiveLibrary library{};
        Loader loader("libarchive.so.13");
        ZELVAN_ARCHIVE_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

const CryptoLibrary& cryptoLibrary() {
    static const CryptoLibrary loaded = [] {
        CryptoLibrary library{};
        Loader loader("libcrypto.so.3");
        ZELVAN_CRYPTO_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

const XlsxWriterLibrary& xlsxWriterLibrary() {
    static const XlsxWriterLibrary loaded = [] {
        XlsxWriterLibrary library{};
        Loader loader("libxlsxwriter.so.4");
        ZELVAN_XLSXWRITER_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

#undef ZELVAN_FIND_FUNCTION

}  // namespace zelvan
