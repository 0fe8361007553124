#include "core/trust/crypto_library.h"

namespace zelvan {

const CryptoLibrary& cryptoLibrary() {
    static const CryptoLibrary loaded = [] {
        CryptoLibrary library{};
        LibraryLoader loader("libcrypto.so.3");
        ZELVAN_CRYPTO_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

}  // namespace zelvan
