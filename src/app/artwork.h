#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace tqm {

// The tool's own pictures, drawn in code so that no image file is shipped.
constexpr QSize kSplashPictureSize(800, 641);

// The splash picture: a temperature transmitter module on a DIN rail with its probe.
QImage DrawSplashPicture();
// The window icon, 24 x 24: a thermometer on a blue tile.
QImage DrawAppIconImage();
QIcon AppIcon();

}  // namespace tqm
