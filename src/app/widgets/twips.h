#pragma once

#include <QRect>

class QWidget;

namespace tqm {

// Window geometry is kept in twips (1/1440 inch) and placed in pixels at the screen's logical
// DPI: 15 twips a pixel at 96 dpi, 10 at 144.
constexpr int kTwipsPerInch = 1440;

int TwipsToPixels(int twips, double dpi);
QRect TwipsToPixels(int left, int top, int width, int height, double dpi);
// The logical DPI the widget is (or will be) shown at.
double LogicalDpi(const QWidget* widget);

}  // namespace tqm
