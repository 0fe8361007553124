#include "ui/entry/cell_text_painter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRect>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <algorithm>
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
        case QChar::Other_Format:
            return false;
        default:
            break;
    }
    const QChar::Script script = ch.script();
    return script == QChar::Script_Common || script == QChar::Script_Latin ||
           script == QChar::Script_Cyrillic || script == QChar::Script_Greek;
}

}  // namespace

void CellTextPainter::useFont(const QFont& font) {
    if (current_ && current_->font == font) return;
    const auto known =
        std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& f) { return f->font == font; });
    if (known != fonts_.end()) {
        std::rotate(fonts_.begin(), known, known + 1);
    } else {
        if (fonts_.size() == kFonts) fonts_.pop_back();
        auto added = std::make_unique<FontGlyphs>();
        added->font = font;
        added->raw = QRawFont::fromFont(font);
        const QFontMetricsF metrics(font);
        added->ascent = metrics.ascent();
        added->descent = metrics.descent();
        // Spacing and capitals change the glyphs or their places: such a font is drawn
        // the ordinary way.
        added->usable = added->raw.isValid() && font.letterSpacing() == 0 &&
                        font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase &&
                        font.styleStrategy() == QFont::PreferDefault;
        fonts_.insert(fonts_.begin(), std::move(added));
    }
    current_ = fonts_.front().get();
}

bool CellTextPainter::layOut(const QFont& font, const QString& text, qreal& width) {
    useFont(font);
    FontGlyphs& f = *current_;
    if (!f.usable || text.isEmpty()) return false;
    indexes_.resize(text.size());
    positions_.resize(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= kLimit) return false;
        Glyph& glyph = f.glyphs[c];
        if (glyph.state == 0) {
            glyph.state = -1;
            if (needsNoShaping(c)) {
                const QList<quint32> found = f.raw.glyphIndexesForString(QString(QChar(c)));
                if (found.size() == 1 && found.front() != 0) {
                    const QList<QPointF> advances = f.raw.advancesForGlyphIndexes(found);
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
    FontGlyphs& f = *current_;
    const quint32 key = (quint32(first) << 16) | second;
    const auto known = f.pairs.constFind(key);
    if (known != f.pairs.constEnd()) return *known;
    // The font's own layout of the two characters against the glyphs and advances the
    // fast way would use.
    bool asIs = false;
    QTextLayout layout(QString(QChar(first)) + QChar(second), f.font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1) {
        const QList<quint32> indexes = runs.front().glyphIndexes();
        const QList<QPointF> positions = runs.front().positions();
        const Glyph& a = f.glyphs[first];
        const Glyph& b = f.glyphs[second];
        asIs = indexes.size() == 2 && positions.size() == 2 && indexes[0] == a.index &&
               indexes[1] == b.index &&
               qFuzzyCompare(1 + positions[1].x() - positions[0].x(), 1 + a.advance) &&
               qFuzzyCompare(1 + positions[1].y(), 1 + positions[0].y());
    }
    f.pairs.insert(key, asIs);
    return asIs;
}

bool CellTextPainter::drawItem(QPainter& painter, const QStyleOptionViewItem& option) {
    const auto special = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing |
                         QStyle::State_MouseOver;
    // Word wrapping (a table view's default) changes nothing for a text that fits its line,
    // and only such a text is drawn here.
    const auto extras = QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator |
                        QStyleOptionViewItem::HasDecoration;
    if ((option.state & special) || (option.features & extras) ||
        option.backgroundBrush.style() != Qt::NoBrush)
        return false;
    // Centred in its height, left to right.
    if (!(option.displayAlignment & Qt::AlignVCenter) ||
        (option.displayAlignment & Qt::AlignJustify) || option.direction == Qt::RightToLeft)
        return false;
    if (option.text.isEmpty()) return true;  // nothing to draw
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QPen pen = painter.pen();
    painter.setPen(option.palette.color(group, QPalette::Text));
    const bool drawn = drawCentred(painter, option.font, option.rect, margin,
                                   option.displayAlignment, option.text);
    painter.setPen(pen);
    return drawn;
}

bool CellTextPainter::drawCentred(QPainter& painter, const QFont& font, const QRect& textRect,
                                  int margin, Qt::Alignment alignment, const QString& text) {
    qreal width = 0;
    if (!layOut(font, text, width)) return false;
    const QRect inner = textRect.adjusted(margin, 0, -margin, 0);
    // A text wider than its place is elided by the ordinary way.
    if (width > inner.width()) return false;
    const FontGlyphs& f = *current_;
    const int lineHeight = int(std::ceil(f.ascent + f.descent));
    const int top = inner.y() + (inner.height() - lineHeight) / 2;
    qreal left = inner.x();
    if (alignment & Qt::AlignRight)
        left = inner.x() + inner.width() - width;
    else if (alignment & Qt::AlignHCenter)
        left = inner.x() + (inner.width() - width) / 2;
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    painter.drawGlyphRun(QPointF(left, top + f.ascent), run);
    return true;
}

bool CellTextPainter::drawTopLeft(QPainter& painter, const QFont& font, const QRect& rect,
                                  const QString& text) {
    qreal width = 0;
    if (!layOut(font, text, width)) return false;
    const FontGlyphs& f = *current_;
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    // Like drawText, what stands outside the rectangle is clipped.
    const bool clip = width > rect.width() || f.ascent + f.descent > rect.height();
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.drawGlyphRun(QPointF(rect.x(), rect.y() + f.ascent), run);
    if (clip) painter.restore();
    return true;
}

}  // namespace zelvan
