#include "core/formats/xlsxwriter_library.h"

namespace zelvan {

const XlsxWriterLibrary& xlsxWriterLibrary() {
    static const XlsxWriterLibrary loaded = [] {
        XlsxWriterLibrary library{};
        LibraryLoader loader("libxlsxwriter.so.4");
        ZELVAN_XLSXWRITER_FUNCTIONS(ZELVAN_FIND_FUNCTION)
        return library;
    }();
    return loaded;
}

}  // namespace zelvan
