#include "ui/app/colours.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor readableOn(const QColor& preferred, const QColor& background) {
    if (contrastRatio(preferred, background) >= kReadableContrast) return preferred;
    // Towards white on a dark background, towards black on a light one.
    const QColor end = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 20; ++step) {
        const QColor tried = mix(preferred, end, step / 20.0);
        if (contrastRatio(tried, background) >= kReadableContrast) return tried;
    }
    return end;
}

void setReadableText(QWidget* widget, const QColor& preferred) {
    QPalette palette = widget->palette();
    const QColor background = palette.color(QPalette::Window);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, readableOn(preferred, background));
    widget->setPalette(palette);
}

}  // namespace zelvan
