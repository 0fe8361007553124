#pragma once

// libxlsxwriter: the workbooks written, loaded at its first use (see core/os/loaded_library.h).

#include <xlsxwriter.h>

#include "core/os/loaded_library.h"

namespace zelvan {

// One name a line: the list is read, not formatted.
// clang-format off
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

struct XlsxWriterLibrary {
    ZELVAN_XLSXWRITER_FUNCTIONS(ZELVAN_LIBRARY_FUNCTION)
};

// The library, loaded on the first call (once for the whole program, from any thread).
// Throws ZelvanError, saying that the library is missing, when it cannot be loaded.
const XlsxWriterLibrary& xlsxWriterLibrary();

}  // namespace zelvan
