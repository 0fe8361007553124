#include "core/formats/archive_library.h"

namespace zelvan {

const ArchiveLibrary& archiveLibrary() {
    static const ArchiveLibrary loaded = [] {
        ArchiveLibrary library{};
        LibraryLoader loader("libarchive.so.13");
        ZELVAN_ARCHIVE_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

}  // namespace zelvan
