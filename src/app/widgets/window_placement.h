#pragma once

#include <QRect>
#include <QSize>

namespace tqm {

// Where a second window opens beside the one it belongs to, in frame rectangles (decorations
// included) of one screen's available area:
//  - beside `anchor` at its preferred size, right of it where there is room, else left;
//  - else beside it on the roomier side, narrowed to the room there, where that is at least
//    its minimum width;
//  - else over it, against the edge of the roomier side, so as much of `anchor` shows as can.
// The window's top is the anchor's; it never reaches past the available area, and is made no
// larger than that area.
QRect PlaceBeside(const QRect& available, const QRect& anchor, QSize preferred, QSize minimum);

}  // namespace tqm
