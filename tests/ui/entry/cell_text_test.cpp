#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include "core/base/clock_and_locale.h"
#include "core/entry/form_entry.h"
#include "core/entry/form_grid.h"
#include "core/entry/form_grid_model.h"
#include "core/model/tdm.h"
#include "ui/app/colours.h"
#include "ui/entry/cell_text_painter.h"
#include "ui/entry/entry_grid_view.h"

using namespace zelvan;

namespace {

// The number of pixels that differ between two images of the same size.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    return count;
}

QImage blank(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Texts of a form's cells: amounts as the grid writes them, codes, row and column names.
const QString kTexts[] = {
    QStringLiteral("0"),
    QStringLiteral("1"),
    QStringLiteral("-12345,67"),
    QStringLiteral("1000000,25"),
    QStringLiteral("7,1"),
    QStringLiteral("9999999999999,99"),
    QStringLiteral("1010"),
    QStringLiteral("Показник рядка 17"),
    QStringLiteral("Усього (сума рядків 010-050)"),
    QStringLiteral("Cash, Ґанок, Їжак, «Є»"),
    QStringLiteral("рядок 2.1 / графа 3"),
};

}  // namespace

// The fast way draws a cell's text exactly where and as the ordinary item view draws it,
// for every text it takes on: the same pixels.
TEST(CellTextPainter, DrawsTheSamePixelsAsTheItemView) {
    QStandardItemModel model(int(std::size(kTexts)), 1);
    for (int i = 0; i < int(std::size(kTexts)); ++i)
        model.setItem(i, 0, new QStandardItem(kTexts[i]));
    QTableView view;
    view.setModel(&model);
    QStyledItemDelegate delegate;
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    CellTextPainter fast;
    const QFont fonts[] = {view.font(), QFont(view.font().family(), 13, QFont::Bold)};
    for (const QFont& font : fonts)
        for (const QSize& size : {QSize(300, 20), QSize(300, 21), QSize(260, 35), QSize(300, 16)}) {
            for (int i = 0; i < int(std::size(kTexts)); ++i) {
                SCOPED_TRACE(kTexts[i].toStdString() + " in " + std::to_string(size.width()) + "x" +
                             std::to_string(size.height()) + ", " + font.toString().toStdString());
                QStyleOptionViewItem option;
                option.initFrom(&view);
                option.rect = QRect(QPoint(0, 0), size);
                option.state = QStyle::State_Enabled | QStyle::State_Active;
                option.font = font;
                option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
                // A table view wraps words by default: a text that fits is one line either way.
                if (i % 2 == 1) option.features |= QStyleOptionViewItem::WrapText;
                QImage ordinary = blank(size);
                {
                    QPainter painter(&ordinary);
                    delegate.paint(&painter, option, model.index(i, 0));
                }
                QImage drawn = blank(size);
                bool fastWay = false;
                {
                    QPainter painter(&drawn);
                    painter.setPen(option.palette.color(QPalette::Active, QPalette::Text));
                    fastWay = fast.drawCentred(painter, option.font, option.rect, margin,
                                               Qt::AlignLeft, kTexts[i]);
                }
                if (fastWay) {
                    EXPECT_EQ(differingPixels(ordinary, drawn), 0);
                } else {
                    // Only a text the view elides is left to it.
                    EXPECT_GT(QFontMetricsF(font).horizontalAdvance(kTexts[i]),
                              size.width() - 2 * margin);
                }
            }
        }
}

// The headings' texts: the same pixels as QPainter::drawText at the top left of a
// rectangle, clipped where the rectangle is too narrow or too low.
TEST(CellTextPainter, DrawsTheSamePixelsAsDrawText) {
    QFont font = QApplication::font();
    CellTextPainter fast;
    // More fonts than the painter keeps at once, each taken up again after the others.
    const QFont fonts[] = {font,
                           QFont(font.family(), 12, QFont::Bold),
                           QFont(font.family(), 8),
                           QFont(font.family(), 11),
                           QFont(font.family(), 15),
                           QFont(font.family(), 9, QFont::Bold)};
    for (int pass = 0; pass < 2; ++pass)
        for (const QFont& f : fonts)
            for (const QRect& rect :
                 {QRect(4, 1, 395, 18), QRect(4, 1, 395, 30), QRect(4, 1, 40, 9)}) {
                for (const QString& text : kTexts) {
                    SCOPED_TRACE(text.toStdString() + " in " + std::to_string(rect.width()) + "x" +
                                 std::to_string(rect.height()) + ", " + f.toString().toStdString());
                    QImage ordinary = blank(QSize(400, 20));
                    {
                        QPainter painter(&ordinary);
                        painter.setPen(Qt::darkBlue);
                        painter.setFont(f);
                        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                         text);
                    }
                    QImage drawn = blank(QSize(400, 20));
                    {
                        QPainter painter(&drawn);
                        painter.setPen(Qt::darkBlue);
                        ASSERT_TRUE(fast.drawTopLeft(painter, f, rect, text));
                    }
                    EXPECT_EQ(differingPixels(ordinary, drawn), 0);
                }
            }
}

// What the fast way cannot draw as the ordinary way does is left to the caller, and
// nothing is drawn: a cell's text too wide (the view elides it), characters that need
// shaping or another font, kerned pairs, an empty text.
TEST(CellTextPainter, LeavesWhatItCannotDrawToTheCaller) {
    const QFont font = QApplication::font();
    CellTextPainter fast;
    const QString cases[] = {
        QStringLiteral("12345678901234567890"),      // wider than its place
        QStringLiteral("e\u0301"),                   // a combining accent
        QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),  // right to left
        QStringLiteral("\u4e2d\u6587"),              // another script
        QStringLiteral("a\u00adb"),                  // a soft hyphen
        QStringLiteral("a\tb"),                      // a control character
        QStringLiteral("AV"),                        // a kerned pair
        QStringLiteral("To"),                        // another
        QString(),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        QImage image = blank(QSize(60, 20));
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            EXPECT_FALSE(
                fast.drawCentred(painter, font, QRect(0, 0, 60, 20), 3, Qt::AlignLeft, text));
            if (text.size() < 20) {
                EXPECT_FALSE(fast.drawTopLeft(painter, font, QRect(0, 0, 60, 20), text));
            }
        }
        EXPECT_EQ(differingPixels(image, blank(QSize(60, 20))), 0);
    }
}

// The grid's cells as the delegate paints them: a heading teal with white top and left
// edges, black bottom and right ones and its text in yellow at the top left; a plain cell
// its text on the view's base; a protected cell a grey block.
TEST(EntryCellDelegate, PaintsHeadingsPlainAndProtectedCells) {
    TDM dm;
    const UserLocale locale;
    FormEntry entry(dm, locale, [](const QString& text) { return int(text.size()) * 7; });
    FormGrid& grid = entry.grid();
    grid.reset(3, 3);
    grid.setText(0, 1, QStringLiteral("1"));  // row 1 is a heading row
    grid.setText(1, 1, QStringLiteral("Показник рядка 17"));
    grid.setText(1, 2, QStringLiteral("-12345,67"));
    grid.setText(2, 2, kProtected);
    FormGridModel model(entry);
    QTableView view;
    view.setModel(&model);
    EntryCellDelegate delegate;
    const QSize size(200, 20);
    const auto paintCell = [&](int col, int row) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(QPoint(0, 0), size);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QImage image = blank(size);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(row, col));
        painter.end();
        return image;
    };
    const QRect r(QPoint(0, 0), size);

    QImage heading = blank(size);
    {
        QPainter painter(&heading);
        painter.fillRect(r, kHeadingBackground);
        painter.setPen(Qt::white);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(Qt::black);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(kHeadingText);
        painter.setFont(view.font());
        painter.drawText(r.adjusted(4, 1, -1, -1),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, grid.text(1, 1));
    }
    EXPECT_EQ(differingPixels(paintCell(1, 1), heading), 0);

    QImage plain = blank(size);
    {
        QPainter painter(&plain);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = r;
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStyledItemDelegate().paint(&painter, option, model.index(2, 1));
    }
    const QImage plainPainted = paintCell(1, 2);
    EXPECT_EQ(differingPixels(plainPainted, plain), 0);
    EXPECT_GT(differingPixels(plainPainted, blank(size)), 0);

    QImage grey = blank(size);
    QPainter(&grey).fillRect(r, QColor(128, 128, 128));
    EXPECT_EQ(differingPixels(paintCell(2, 2), grey), 0);
}

namespace {

// The option a styled delegate paints an item from.
class OptionOf : public QStyledItemDelegate {
  public:
    QStyleOptionViewItem option(const QWidget* view, const QModelIndex& index, QStyle::State state,
                                QSize size) const {
        QStyleOptionViewItem item;
        item.initFrom(view);
        item.widget = view;
        item.rect = QRect(QPoint(0, 0), size);
        item.state = state;
        item.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        initStyleOption(&item, index);
        return item;
    }
};

}  // namespace

// Items of the main window's lists drawn from their style options: their own font,
// colour and alignment the same pixels as the styled delegate; anything more than a
// text on the base (a selection, the current item, an icon, a background) left to it.
TEST(CellTextPainter, DrawsPlainItemsAsTheStyledDelegate) {
    QStandardItemModel model(7, 1);
    const auto add = [&](int row, const QString& text) {
        auto* item = new QStandardItem(text);
        model.setItem(row, 0, item);
        return item;
    };
    add(0, QStringLiteral("Назва організації"));
    add(1, QStringLiteral("E-Mail (обов`язкове заповнення)"))
        ->setFont(QFont(QApplication::font().family(), 10, QFont::Bold));
    add(2, QStringLiteral("Код організації"))->setForeground(Qt::blue);
    add(3, QStringLiteral("2026"))->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add(4, QStringLiteral("з фоном"))->setBackground(Qt::yellow);
    add(5, QStringLiteral("з позначкою"))->setCheckState(Qt::Checked);
    add(6, QString());
    QTableView view;
    view.setModel(&model);
    const OptionOf options;
    QStyledItemDelegate styled;
    CellTextPainter fast;
    const QSize size(260, 22);
    struct Case {
        int row;
        QStyle::State state;
        bool fastWay;
        bool wrap = false;
    };
    const QStyle::State plain = QStyle::State_Enabled | QStyle::State_Active;
    const Case cases[] = {
        {0, plain, true},
        {0, plain, true, true},  // words wrapped, as a table view does by default
        {1, plain, true, true},
        {0, QStyle::State_Enabled, true},  // an inactive window
        {1, plain, true},
        {2, plain, true},
        {3, plain, true},
        {6, plain, true},
        {0, plain | QStyle::State_Selected, false},
        {0, plain | QStyle::State_HasFocus, false},
        {0, plain | QStyle::State_MouseOver, false},
        {4, plain, false},
        {5, plain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", state " + std::to_string(int(c.state)));
        QStyleOptionViewItem item = options.option(&view, model.index(c.row, 0), c.state, size);
        if (c.wrap) item.features |= QStyleOptionViewItem::WrapText;
        QImage ordinary = blank(size);
        {
            QPainter painter(&ordinary);
            // The styled delegate fills the option from the item itself.
            QStyleOptionViewItem base;
            base.initFrom(&view);
            base.widget = &view;
            base.rect = item.rect;
            base.state = c.state;
            base.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            if (c.wrap) base.features |= QStyleOptionViewItem::WrapText;
            styled.paint(&painter, base, model.index(c.row, 0));
        }
        QImage drawn = blank(size);
        bool fastWay = false;
        {
            QPainter painter(&drawn);
            fastWay = fast.drawItem(painter, item);
        }
        EXPECT_EQ(fastWay, c.fastWay);
        if (fastWay)
            EXPECT_EQ(differingPixels(ordinary, drawn), 0);
        else
            EXPECT_EQ(differingPixels(drawn, blank(size)), 0);
    }
}
