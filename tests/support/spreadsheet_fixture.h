#pragma once

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include "core/formats/zip_archive.h"

namespace zelvan::test {

// A form made for the spreadsheet tests. Form 1: columns 1 (names) and 2 (row codes) are
// headings, 3 to 5 data; row 1 (titles, "План" over the three data columns) and row 2
// (the column numbers 3, 4, 5) are headings, rows 3 to 6 data with the codes 010 to 040.
// Cell (4,3) is protected and (3,6) takes whole numbers. Forms 5 and 6 are the two sheets
// of one group; form 7 has neither row codes nor column numbers.
inline const char* const kSheetForms =
    "KOD_FORM\tNOMER_FORM\tNAME_FORM\tKOD_DANPER\tKOD_TYPE_ZVITNOST\tKOD_TYPE_FORM\tROUNDTOWHOLE\t"
    "KOD_MAIN_FORM\n"
    "1\t1\tПроба\t41\t1\t1\t0\t\n"
    "5\t5-1\tПерший аркуш\t41\t1\t1\t1\t5\n"
    "6\t5-2\tДругий аркуш\t41\t1\t1\t0\t5\n"
    "7\t7\tБез кодів\t41\t1\t1\t0\t\n";

inline const char* const kSheetColumns =
    "KOD_FORM\tNOMER_COL\tNOMER_GRID\tKOD_PRIZN\n"
    "1\t1\t1\t1\n1\t2\t2\t1\n1\t3\t3\t0\n1\t4\t4\t0\n1\t5\t5\t0\n"
    "5\t1\t1\t1\n5\t2\t2\t0\n5\t3\t3\t0\n"
    "6\t1\t1\t1\n6\t2\t2\t0\n6\t3\t3\t0\n"
    "7\t1\t1\t1\n7\t2\t2\t0\n7\t3\t3\t0\n";

inline const char* const kSheetRows =
    "KOD_FORM\tNOMER_ROW\tNOMER_GRID\tKOD_PRIZN\tIS_POS\n"
    "1\t1\t1\t1\t0\n1\t2\t2\t1\t0\n1\t3\t3\t0\t0\n1\t4\t4\t0\t0\n1\t5\t5\t0\t0\n1\t6\t6\t0\t0\n"
    "5\t1\t1\t1\t0\n5\t2\t2\t1\t0\n5\t3\t3\t0\t0\n5\t4\t4\t0\t0\n"
    "6\t1\t1\t1\t0\n6\t2\t2\t1\t0\n6\t3\t3\t0\t0\n6\t4\t4\t0\t0\n"
    "7\t1\t1\t1\t0\n7\t2\t2\t1\t0\n7\t3\t3\t0\t0\n7\t4\t4\t0\t0\n";

inline const char* const kSheetCells =
    "KOD_FORM\tNOMER_COL\tNOMER_ROW\tNAME_CELL\tKOD_PRIZN\n"
    "1\t1\t1\tНазва\t1\n1\t2\t1\tКод\t1\n1\t3\t1\tПлан\t1\n"
    "1\t3\t2\t3\t1\n1\t4\t2\t4\t1\n1\t5\t2\t5\t1\n"
    "1\t1\t3\tДоходи\t1\n1\t2\t3\t010\t1\n1\t1\t4\tВидатки\t1\n1\t2\t4\t020\t1\n"
    "1\t1\t5\tЗбиток\t1\n1\t2\t5\t030\t1\n1\t1\t6\tПрацівники\t1\n1\t2\t6\t040\t1\n"
    "1\t4\t3\t*****\t1\n1\t3\t6\tIntegerCell\t0\n"
    "5\t1\t1\tАркуш 1\t1\n5\t2\t2\t2\t1\n5\t3\t2\t3\t1\n"
    "6\t1\t1\tАркуш 2\t1\n6\t2\t2\t2\t1\n6\t3\t2\t3\t1\n"
    "7\t1\t1\tБез кодів\t1\n";

// The selection's stored values: 1234.5 at (3,3), 12 at (3,6), 7 at (5,5) of form 1, and
// one value in each sheet of the group.
inline const char* const kSheetValues =
    "KOD_FORM\tKOD_OBJ\tKOD_STAN\tKOD_DANPER\tKOD_K\tKOD_F\tKOD_Z\tKOD_G\tNOMER_COL\tNOMER_"
    "ROW\tZNACHENIE\tCHECK_KONTROL\n"
    "1\t7\t1\t41\t10\t20\t30\t40\t3\t3\t1234.5\t1\n"
    "1\t7\t1\t41\t10\t20\t30\t40\t3\t6\t12\t1\n"
    "1\t7\t1\t41\t10\t20\t30\t40\t5\t5\t7\t1\n"
    "5\t7\t1\t41\t10\t20\t30\t40\t2\t3\t100\t1\n"
    "6\t7\t1\t41\t10\t20\t30\t40\t3\t4\t0.25\t1\n";

inline QString spreadsheetScript() {
    return QStringLiteral(ZELVAN_TEST_SUPPORT_DIR "/spreadsheet.py");
}

// The workbook as openpyxl reads it (see spreadsheet.py).
inline QJsonObject readWithOpenpyxl(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {spreadsheetScript(), QStringLiteral("read"), path});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Writes a workbook with openpyxl from a spec (see spreadsheet.py).
inline void writeWithOpenpyxl(const QString& path, const QJsonObject& spec) {
    const QString specPath = path + QStringLiteral(".json");
    QFile file(specPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(spec).toJson());
    file.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {spreadsheetScript(), QStringLiteral("write"), path, specPath});
    p.waitForFinished(60000);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A workbook made by hand, part by part: one sheet with the given <sheetData> content and
// shared strings (<si> items).
inline QByteArray handMadeXlsx(const QString& sheetData, const QString& sharedStrings = {},
                               const QString& styles = {}) {
    const auto bytes = [](const QString& text) { return text.toUtf8(); };
    std::vector<ZipEntry> parts;
    parts.emplace_back(
        QStringLiteral("[Content_Types].xml"),
        bytes(QStringLiteral("<?xml version=\"1.0\"?><Types "
                             "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                             "content-types\"/>")));
    parts.emplace_back(
        QStringLiteral("xl/workbook.xml"),
        bytes(QStringLiteral(
            "<?xml version=\"1.0\"?><workbook "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"Дані\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")));
    parts.emplace_back(
        QStringLiteral("xl/_rels/workbook.xml.rels"),
        bytes(QStringLiteral(
            "<?xml version=\"1.0\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\"/></Relationships>")));
    parts.emplace_back(
        QStringLiteral("xl/worksheets/sheet1.xml"),
        bytes(QStringLiteral("<?xml version=\"1.0\"?><worksheet "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                             "main\"><sheetData>") +
              sheetData + QStringLiteral("</sheetData></worksheet>")));
    if (!sharedStrings.isEmpty())
        parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"),
                           bytes(QStringLiteral("<?xml version=\"1.0\"?><sst "
                                                "xmlns=\"http://schemas.openxmlformats.org/"
                                                "spreadsheetml/2006/main\">") +
                                 sharedStrings + QStringLiteral("</sst>")));
    if (!styles.isEmpty())
        parts.emplace_back(QStringLiteral("xl/styles.xml"),
                           bytes(QStringLiteral("<?xml version=\"1.0\"?><styleSheet "
                                                "xmlns=\"http://schemas.openxmlformats.org/"
                                                "spreadsheetml/2006/main\">") +
                                 styles + QStringLiteral("</styleSheet>")));
    return writeZip(parts);
}

}  // namespace zelvan::test
