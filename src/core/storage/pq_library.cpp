#include "core/storage/pq_library.h"

namespace zelvan {

const PqLibrary& pqLibrary() {
    static const PqLibrary loaded = [] {
        PqLibrary library{};
        LibraryLoader loader("libpq.so.5");
        ZELVAN_PQ_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

}  // namespace zelvan
