#include "ui/entry/cell_text_painter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRect>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <cmath>

namespace zelvan {

namespace {

// A character that is drawn with its own glyph, whatever stands beside it.
bool needsNoShaping(char16_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD) return false;  // controls, soft hyphen
    const QChar ch(c);
    switch (ch.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format: return false;
        default: break;
    }
    const QChar::Script script = ch.script();
    return script == QChar::Script_Common || script == QChar::Script_Latin || script == QChar::Script_Cyrillic ||
           script == QChar::Script_Greek;
}

}  // namespace

void CellTextPainter::useFont(const QFont& font) {
    if (hasFont_ && font == font_) return;
    font_ = font;
    hasFont_ = true;
    glyphs_.fill(Glyph{});
    pairs_.clear();
    raw_ = QRawFont::fromFont(font);
    const QFontMetricsF metrics(font);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
    // Spacing and capitals change the glyphs or their places: such a font is drawn the
    // ordinary way.
    usable_ = raw_.isValid() && font.letterSpacing() == 0 && font.wordSpacing() == 0 &&
              font.capitalization() == QFont::MixedCase &&
              font.styleStrategy() == QFont::PreferDefault;
}

bool CellTextPainter::layOut(const QFont& font, const QString& text, qreal& width) {
    useFont(font);
    if (!usable_ || text.isEmpty()) return false;
    indexes_.resize(text.size());
    positions_.resize(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= kLimit) return false;
        Glyph& glyph = glyphs_[c];
        if (glyph.state == 0) {
            glyph.state = -1;
            if (needsNoShaping(c)) {
                const QList<quint32> found = raw_.glyphIndexesForString(QString(QChar(c)));
                if (found.size() == 1 && found.front() != 0) {
                    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(found);
                    if (advances.size() == 1) {
                        glyph = {found.front(), advances.front().x(), 1};
                    }
                }
            }
        }
        if (glyph.state < 0) return false;
        if (i > 0 && !pairStandsAsIs(text.at(i - 1).unicode(), c)) return false;
        indexes_[i] = glyph.index;
        positions_[i] = QPointF(x, 0);
        x += glyph.advance;
    }
    width = x;
    return true;
}

bool CellTextPainter::pairStandsAsIs(char16_t first, char16_t second) {
    const quint32 key = (quint32(first) << 16) | second;
    const auto known = pairs_.constFind(key);
    if (known != pairs_.constEnd()) return *known;
    // The font's own layout of the two characters against the glyphs and advances the
    // fast way would use.
    bool asIs = false;
    QTextLayout layout(QString(QChar(first)) + QChar(second), font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1) {
        const QList<quint32> indexes = runs.front().glyphIndexes();
        const QList<QPointF> positions = runs.front().positions();
        const Glyph& a = glyphs_[first];
        const Glyph& b = glyphs_[second];
        asIs = indexes.size() == 2 && positions.size() == 2 && indexes[0] == a.index && indexes[1] == b.index &&
               qFuzzyCompare(1 + positions[1].x() - positions[0].x(), 1 + a.advance) &&
               qFuzzyCompare(1 + positions[1].y(), 1 + positions[0].y());
    }
    pairs_.insert(key, asIs);
    return asIs;
}

bool CellTextPainter::drawItem(QPainter& painter, const QStyleOptionViewItem& option) {
    const auto special = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing | QStyle::State_MouseOver;
    // Word wrapping (a table view's default) changes nothing for a text that fits its line,
    // and only such a text is drawn here.
    const auto extras = QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator |
                        QStyleOptionViewItem::HasDecoration;
    if ((option.state & special) || (option.features & extras) || option.backgroundBrush.style() != Qt::NoBrush)
        return false;
    // Centred in its height, left to right.
    if (!(option.displayAlignment & Qt::AlignVCenter) || (option.displayAlignment & Qt::AlignJustify) ||
        option.direction == Qt::RightToLeft)
        return false;
    if (option.text.isEmpty()) return true;  // nothing to draw
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
    const QPen pen = painter.pen();
    painter.setPen(option.palette.color(group, QPalette::Text));
    const bool drawn = drawCentred(painter, option.font, option.rect, margin, option.displayAlignment, option.text);
    painter.setPen(pen);
    return drawn;
}

bool CellTextPainter::drawCentred(QPainter& painter, const QFont& font, const QRect& textRect, int margin,
                                  Qt::Alignment alignment, const QString& text) {
    qreal width = 0;
    if (!layOut(font, text, width)) return false;
    const QRect inner = textRect.adjusted(margin, 0, -margin, 0);
    // A text wider than its place is elided by the ordinary way.
    if (width > inner.width()) return false;
    const int lineHeight = int(std::ceil(ascent_ + descent_));
    const int top = inner.y() + (inner.height() - lineHeight) / 2;
    qreal left = inner.x();
    if (alignment & Qt::AlignRight) left = inner.x() + inner.width() - width;
    else if (alignment & Qt::AlignHCenter) left = inner.x() + (inner.width() - width) / 2;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    painter.drawGlyphRun(QPointF(left, top + ascent_), run);
    return true;
}

bool CellTextPainter::drawTopLeft(QPainter& painter, const QFont& font, const QRect& rect, const QString& text) {
    qreal width = 0;
    if (!layOut(font, text, width)) return false;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    // Like drawText, what stands outside the rectangle is clipped.
    const bool clip = width > rect.width() || ascent_ + descent_ > rect.height();
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.drawGlyphRun(QPointF(rect.x(), rect.y() + ascent_), run);
    if (clip) painter.restore();
    return true;
}

}  // namespace zelvan
