/*
 * Picks a rectangle beside an anchor inside the available area: to the right if the width fits,
 * else to the left, else narrowed to the roomier side.
 */
#include "app/widgets/window_placement.h"

#include <algorithm>

namespace tqm {

QRect PlaceBeside(const QRect& available, const QRect& anchor, QSize preferred, QSize minimum) {
    const int h = std::clamp(preferred.height(), 1, std::max(1, available.height()));
    int w = std::clamp(preferred.width(), 1, std::max(1, available.width()));
    // QRect's bottom() is top + height - 1, hence the + 1: with rows 0 to 999 and h = 300, y stops
    // at 700.
    const int y = std::clamp(anchor.top(), available.top(), available.bottom() - h + 1);

    // Whole pixels free between the anchor and each edge (negative where it reaches past it).
    const int roomRight = available.right() - anchor.right();
    const int roomLeft = anchor.left() - available.left();
    const bool rightIsRoomier = roomRight >= roomLeft;
    int x = 0;
    if (roomRight >= w) {
        x = anchor.right() + 1;
    } else if (roomLeft >= w) {
        x = anchor.left() - w;
    } else if (const int room = std::max(roomRight, roomLeft); room >= minimum.width()) {
        w = room;
        x = rightIsRoomier ? anchor.right() + 1 : available.left();
    } else {
        // Neither side offers the minimum width, so w stays whole and the rectangle sits at the
        // roomier edge, even over the anchor.
        x = rightIsRoomier ? available.right() - w + 1 : available.left();
    }
    return {x, y, w, h};
}

}  // namespace tqm
