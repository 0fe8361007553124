#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QPainter;
class QRect;
class QStyleOptionViewItem;

namespace zelvan {

// Draws the one-line texts of the entry grid's cells without laying each out anew: the
// glyph and advance of every character are looked up once per font, and a cell's text
// is drawn as a run of those glyphs. A large form paints thousands of cells, and laying
// out each of their texts was most of the time of its first paint.
//
// Only what needs no shaping is drawn this way: Latin, Greek and Cyrillic letters, digits
// and the common signs, each with a glyph of its own in the font, fitting the rectangle,
// and every two neighbours set by the font as they stand (each pair is asked of the
// font's own layout once: a kerned or joined pair is not). Anything else (a character of
// another script or none of the font, a combining mark, a text too wide, which is then
// elided or clipped) is left to the caller, which draws it the ordinary way; so is a
// font with letter or word spacing.
class CellTextPainter {
  public:
    // Draws an item as QStyledItemDelegate would from the style option `option` (already
    // filled from the item): its text alone, in the option's font, colour and alignment.
    // False, drawing nothing, when the item is more than a text on the view's base
    // (selected, current, being edited, under the mouse, with a background, an alternate
    // row colour, an icon or a check box) or its text is left to the caller (a text
    // that does not fit its line is elided or wrapped there).
    bool drawItem(QPainter& painter, const QStyleOptionViewItem& option);
    // As an item view draws a cell's display text: inside `textRect` less the style's
    // margin `margin` at either side, vertically centred, aligned as `alignment` says
    // horizontally. False when the text is left to the caller (nothing is drawn then).
    bool drawCentred(QPainter& painter, const QFont& font, const QRect& textRect, int margin,
                     Qt::Alignment alignment, const QString& text);
    // As QPainter::drawText(rect, AlignLeft | AlignTop | TextSingleLine, text) draws it,
    // clipped to the rectangle. False when the text is left to the caller.
    bool drawTopLeft(QPainter& painter, const QFont& font, const QRect& rect, const QString& text);

  private:
    // The glyphs of `text` from x = 0 on a baseline at y = 0, and the text's width; false
    // when the fast way cannot draw it.
    bool layOut(const QFont& font, const QString& text, qreal& width);
    void useFont(const QFont& font);
    // True when the font sets the two characters side by side with their own glyphs at
    // their own advances: no kerning, ligature or other substitution between them.
    bool pairStandsAsIs(char16_t first, char16_t second);

    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        // 0 not looked up yet, 1 drawable, -1 left to the caller.
        qint8 state = 0;
    };
    // Characters below U+0500: Latin, Greek and Cyrillic and the common signs.
    static constexpr char16_t kLimit = 0x500;

    // What is known of one font. A view's cells use a font or two (the card's bold
    // caption), so the few last used are kept.
    struct FontGlyphs {
        QFont font;
        bool usable = false;
        QRawFont raw;
        qreal ascent = 0;
        qreal descent = 0;
        std::array<Glyph, kLimit> glyphs{};
        // Pairs of characters looked at: true when they stand as they are.
        QHash<quint32, bool> pairs;
    };
    static constexpr size_t kFonts = 4;
    std::vector<std::unique_ptr<FontGlyphs>> fonts_;  // the last used first
    FontGlyphs* current_ = nullptr;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
};

}  // namespace zelvan
