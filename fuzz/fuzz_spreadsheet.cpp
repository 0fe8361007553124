// Feeds arbitrary bytes to the spreadsheet readers and to the import's matching, as a file
// from outside may come: as CSV, or as the sheet and shared strings of a workbook.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/error.h"
#include "core/entry/form_grid.h"
#include "core/entry/form_spreadsheet.h"
#include "core/formats/spreadsheet_files.h"
#include "core/formats/zip_archive.h"

namespace {

using namespace zelvan;

// A small form: columns 1 and 2 and rows 1 and 2 headings, column numbers in row 2, row
// codes in column 2, one protected cell.
const FormGrid& grid() {
    static const FormGrid made = [] {
        FormGrid g;
        g.reset(6, 7);
        for (int c : {1, 2}) g.setText(c, 0, QStringLiteral("1"));
        for (int r : {1, 2}) g.setText(0, r, QStringLiteral("1"));
        for (int c = 1; c < 6; ++c) g.setText(c, 2, QString::number(c));
        const char* codes[] = {"010", "020", "X", "2111"};
        for (int r = 3; r < 7; ++r) g.setText(2, r, QString::fromLatin1(codes[r - 3]));
        g.setText(4, 3, kProtected);
        g.setText(3, 4, QStringLiteral("12,5"));
        return g;
    }();
    return made;
}

QByteArray workbook(const QByteArray& sheetData, const QByteArray& strings) {
    std::vector<ZipEntry> parts;
    parts.emplace_back(
        QStringLiteral("xl/workbook.xml"),
        QByteArray("<workbook xmlns:r=\"r\"><sheets><sheet name=\"1\" r:id=\"rId1\"/></sheets>"
                   "</workbook>"));
    parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       QByteArray("<Relationships><Relationship Id=\"rId1\" "
                                  "Target=\"worksheets/sheet1.xml\"/></Relationships>"));
    parts.emplace_back(QStringLiteral("xl/worksheets/sheet1.xml"),
                       "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
    parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"), "<sst>" + strings + "</sst>");
    return writeZip(parts);
}

}  // namespace

// The first byte says how the rest is read: bit 0 as CSV (else as a workbook's sheet and
// shared strings), bit 1 the decimal comma, bit 2 amplified: the rest repeated 2^(high
// four bits) times, up to 8 MB, as a small file that unpacks into large parts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 4) && !body.isEmpty()) {
        const qsizetype times =
            std::min<qsizetype>(qsizetype(1) << (data[0] >> 4), (qsizetype(8) << 20) / body.size());
        body = body.repeated(std::max<qsizetype>(times, 1));
    }
    try {
        SheetTable table;
        if (data[0] & 1) {
            table = readCsvTable(body, QStringLiteral("f.csv"));
        } else {
            // The sheet's cells before the first NUL, its shared strings after (where a NUL
            // is a character of a text).
            const qsizetype nul = body.indexOf('\0');
            table = readXlsxSheet(workbook(nul < 0 ? body : body.left(nul),
                                           nul < 0 ? QByteArray() : body.mid(nul + 1)),
                                  QStringLiteral("f.xlsx"));
        }
        // No cell holds a number that is not finite, nor a text with a control character.
        for (const auto& row : table.rows)
            for (const SheetCell& cell : row)
                if ((cell.kind == SheetCell::Kind::Number && !std::isfinite(cell.number)) ||
                    (cell.kind == SheetCell::Kind::Text && hasControlCharacter(cell.text)))
                    __builtin_trap();
        const ImportPlan plan = planImport(grid(), table, (data[0] & 2) ? u',' : u'.');
        for (const ImportChange& change : plan.changes)
            if (!grid().isOpen(change.col, change.row)) __builtin_trap();  // never a closed cell
    } catch (const ZelvanError&) {
        // A refused file is told to the user: the reader's own answer.
    }
    return 0;
}
