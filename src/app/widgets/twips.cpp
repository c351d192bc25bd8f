/*
 * Converts twips to whole pixels at a given DPI, and finds that DPI from the widget, else the
 * primary screen, else a plain 96.
 */
#include "app/widgets/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tqm {

int TwipsToPixels(int twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

QRect TwipsToPixels(int left, int top, int width, int height, double dpi) {
    // Position and size are rounded separately: at 96 dpi, left 100 and width 100 each give 7,
    // though 200 twips give 13.
    return QRect(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi), TwipsToPixels(width, dpi),
                 TwipsToPixels(height, dpi));
}

double LogicalDpi(const QWidget* widget) {
    if (widget != nullptr)
        return widget->logicalDpiY();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

}  // namespace tqm
