#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace tqm {

// The tool's own pictures, drawn in code so that no image file is shipped.
constexpr QSize kSplashPictureSize(800, 641);

// The splash picture: a temperature transmitter module on a DIN rail with its probe.
QImage DrawSplashPicture();
// The window icon, 24 x 24 unless asked otherwise: a thermometer on a blue tile. The package's
// hicolor icons are this drawing at their sizes.
constexpr int kAppIconSize = 24;
QImage DrawAppIconImage(int size = kAppIconSize);
QIcon AppIcon();

}  // namespace tqm
