#pragma once

#include <QColor>

#include "core/entry/form_grid.h"

class QWidget;

namespace zelvan {

// The contrast of two colours as WCAG measures it (1 to 21); text needs 4.5 at least.
double contrastRatio(const QColor& a, const QColor& b);
inline constexpr double kReadableContrast = 4.5;

// The colour nearest to `preferred`, of its hue, that reads on `background`: itself when
// it does; else made lighter on a dark background and darker on a light one until it does.
QColor readableOn(const QColor& preferred, const QColor& background);

// Gives a widget's text the colour `preferred` made readable on the background it stands
// on, and sets that background too: a text colour is never set without its partner, so
// that a dark desktop scheme cannot leave dark text on a dark window.
void setReadableText(QWidget* widget, const QColor& preferred);

// The fixed colours of the program's own: heading cells (yellow on teal) and the card.
inline const QColor kHeadingBackground = QColor::fromRgb(kHeadingFill);
inline const QColor kHeadingText = QColor::fromRgb(kHeadingInk);
inline const QColor kCardBackground(153, 204, 204);
inline const QColor kCardText(0, 0, 0);
inline const QColor kCardCaption(0, 0, 255);

}  // namespace zelvan
