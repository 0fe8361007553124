#include "core/formats/xlsx_book.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <clocale>
#include <deque>
#include <vector>

#include "core/formats/xlsxwriter_library.h"
#include "core/os/files.h"

namespace zelvan {

struct XlsxBook::Book {
    const XlsxWriterLibrary& lib = xlsxWriterLibrary();
    QString path;
    std::unique_ptr<PendingFile> pending;
    lxw_workbook* workbook = nullptr;
    std::vector<lxw_worksheet*> sheets;
    std::vector<lxw_format*> styles;
    QSet<QString> sheetNames;  // case-folded, as a spreadsheet compares them
    // The property texts, which the workbook may keep pointers to until it is written.
    std::deque<QByteArray> kept;
    lxw_doc_properties properties{};
};

namespace {

lxw_color_t colour(quint32 rgb) {
    return lxw_color_t(rgb & 0xFFFFFFu);
}

// The library writes its numbers (the values, the column widths) with printf as the
// workbook is closed, and printf follows the locale: under uk_UA.UTF-8 it would write
// "1234,5", which no spreadsheet reads. For the close, this thread alone is given the C
// library's own numeric locale; other threads and the rest of the program keep theirs.
class CNumbersOnThisThread {
  public:
    CNumbersOnThisThread()
        : c_(newlocale(LC_NUMERIC_MASK, "C", duplocale(uselocale(nullptr)))),
          previous_(c_ ? uselocale(c_) : nullptr) {}
    ~CNumbersOnThisThread() {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

  private:
    locale_t c_;
    locale_t previous_;
};

lxw_error closeWorkbook(const XlsxWriterLibrary& lib, lxw_workbook* workbook) {
    const CNumbersOnThisThread cNumbers;
    return lib.workbook_close(workbook);
}

}  // namespace

XlsxBook::XlsxBook(const QString& path) : book_(std::make_unique<Book>()) {
    book_->path = path;
    book_->pending = std::make_unique<PendingFile>(path);
    const QByteArray partial = QFile::encodeName(book_->pending->partial());
    // The file is made here first, so that a folder that takes no file is told as the
    // system says it, before the library writes anything.
    {
        const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) fail(LXW_ERROR_CREATING_XLSX_FILE);
        ::close(fd);
    }
    lxw_workbook_options options{};
    // Its own temporary files go beside the result, not into a /tmp that may be small.
    book_->kept.push_back(QFile::encodeName(QFileInfo(path).absolutePath()));
    options.tmpdir = book_->kept.back().data();
    errno = 0;
    book_->workbook = book_->lib.workbook_new_opt(partial.constData(), &options);
    if (!book_->workbook) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
}

XlsxBook::~XlsxBook() {
    // A workbook given up (a write failed) is freed without being written; the pending
    // file made for it is removed with `pending`.
    if (book_ && book_->workbook) book_->lib.lxw_workbook_free(book_->workbook);
}

void XlsxBook::fail(int error) const {
    // A file that could not be made or written says why as the system does (a full disk,
    // missing rights); the library's own reasons are its programming errors.
    const int systemError = errno;
    const bool fileError = error == LXW_ERROR_CREATING_XLSX_FILE ||
                           error == LXW_ERROR_CREATING_TMPFILE ||
                           error == LXW_ERROR_ZIP_FILE_OPERATION ||
                           error == LXW_ERROR_ZIP_FILE_ADD || error == LXW_ERROR_ZIP_CLOSE;
    const QString why = fileError && systemError != 0
                            ? systemErrorText(systemError)
                            : QString::fromUtf8(book_->lib.lxw_strerror(lxw_error(error)));
    throw ZelvanError(QStringLiteral("Не вдалося записати файл %1: %2")
                          .arg(QDir::toNativeSeparators(book_->path), why));
}

int XlsxBook::addStyle(const XlsxStyle& style) {
    const XlsxWriterLibrary& lib = book_->lib;
    lxw_format* format = lib.workbook_add_format(book_->workbook);
    if (!format) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    if (style.fill) {
        lib.format_set_pattern(format, LXW_PATTERN_SOLID);
        lib.format_set_bg_color(format, colour(*style.fill));
    }
    if (style.fontColour) lib.format_set_font_color(format, colour(*style.fontColour));
    if (style.border) {
        lib.format_set_border(format, LXW_BORDER_THIN);
        lib.format_set_border_color(format, 0x808080);
    }
    if (style.topLeft) {
        lib.format_set_align(format, LXW_ALIGN_LEFT);
        lib.format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    }
    if (!style.numberFormat.isEmpty()) {
        book_->kept.push_back(style.numberFormat.toUtf8());
        lib.format_set_num_format(format, book_->kept.back().constData());
    }
    book_->styles.push_back(format);
    return int(book_->styles.size()) - 1;
}

int XlsxBook::addSheet(const QString& wanted) {
    // A name a spreadsheet takes: none of its forbidden characters, no quote at either
    // end, at most 31 characters, and unlike every other sheet's.
    QString name;
    for (QChar c : wanted) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            name += u'_';
        else
            name += c;
    }
    while (name.startsWith(u'\'')) name.remove(0, 1);
    while (name.endsWith(u'\'')) name.chop(1);
    name = name.left(31).trimmed();
    if (name.isEmpty()) name = QStringLiteral("Аркуш");
    const QString base = name;
    for (int n = 2; book_->sheetNames.contains(name.toCaseFolded()); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - int(suffix.size())) + suffix;
    }
    book_->sheetNames.insert(name.toCaseFolded());
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* sheet = book_->lib.workbook_add_worksheet(book_->workbook, utf8.constData());
    if (!sheet) fail(LXW_ERROR_SHEETNAME_ALREADY_USED);
    book_->sheets.push_back(sheet);
    return int(book_->sheets.size()) - 1;
}

namespace {

lxw_format* styleOf(const std::vector<lxw_format*>& styles, int style) {
    return style >= 0 && size_t(style) < styles.size() ? styles[size_t(style)] : nullptr;
}

}  // namespace

void XlsxBook::number(int sheet, int row, int col, double value, int style) {
    const lxw_error error =
        book_->lib.worksheet_write_number(book_->sheets.at(size_t(sheet)), lxw_row_t(row),
                                          lxw_col_t(col), value, styleOf(book_->styles, style));
    if (error != LXW_NO_ERROR) fail(error);
}

void XlsxBook::text(int sheet, int row, int col, const QString& value, int style) {
    const QByteArray utf8 = value.toUtf8();
    const lxw_error error = book_->lib.worksheet_write_string(
        book_->sheets.at(size_t(sheet)), lxw_row_t(row), lxw_col_t(col), utf8.constData(),
        styleOf(book_->styles, style));
    if (error != LXW_NO_ERROR) fail(error);
}

void XlsxBook::blank(int sheet, int row, int col, int style) {
    const lxw_error error =
        book_->lib.worksheet_write_blank(book_->sheets.at(size_t(sheet)), lxw_row_t(row),
                                         lxw_col_t(col), styleOf(book_->styles, style));
    if (error != LXW_NO_ERROR) fail(error);
}

void XlsxBook::merge(int sheet, int firstRow, int firstCol, int lastRow, int lastCol,
                     const QString& value, int style) {
    const QByteArray utf8 = value.toUtf8();
    const lxw_error error = book_->lib.worksheet_merge_range(
        book_->sheets.at(size_t(sheet)), lxw_row_t(firstRow), lxw_col_t(firstCol),
        lxw_row_t(lastRow), lxw_col_t(lastCol), utf8.constData(), styleOf(book_->styles, style));
    if (error != LXW_NO_ERROR) fail(error);
}

void XlsxBook::freeze(int sheet, int rows, int cols) {
    book_->lib.worksheet_freeze_panes(book_->sheets.at(size_t(sheet)), lxw_row_t(rows),
                                      lxw_col_t(cols));
}

void XlsxBook::columnWidth(int sheet, int col, int pixels) {
    const lxw_error error = book_->lib.worksheet_set_column_pixels(
        book_->sheets.at(size_t(sheet)), lxw_col_t(col), lxw_col_t(col), uint32_t(pixels), nullptr);
    if (error != LXW_NO_ERROR) fail(error);
}

void XlsxBook::setProperties(const XlsxProperties& properties) {
    const auto keep = [this](const QString& text) -> char* {
        if (text.isEmpty()) return nullptr;
        book_->kept.push_back(text.toUtf8());
        return book_->kept.back().data();
    };
    lxw_doc_properties& p = book_->properties;
    p.title = keep(properties.title);
    p.subject = keep(properties.subject);
    p.author = keep(properties.author);
    p.company = keep(properties.company);
    p.comments = keep(properties.comments);
    const lxw_error error = book_->lib.workbook_set_properties(book_->workbook, &p);
    if (error != LXW_NO_ERROR) fail(error);
}

void XlsxBook::save() {
    lxw_workbook* workbook = std::exchange(book_->workbook, nullptr);
    errno = 0;
    const lxw_error error = closeWorkbook(book_->lib, workbook);
    if (error != LXW_NO_ERROR) fail(error);
    book_->pending->commit();
}

}  // namespace zelvan
