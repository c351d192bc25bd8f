/*
 * Turns stored colour numbers and colour specs into QColor, taking system colours from the palette
 * passed in. FromRole maps a role to its system value and goes through FromBgr, so both give the
 * same result for it.
 */
#include "app/widgets/bgr_colour.h"

namespace tqm {

QColor FromBgr(std::uint32_t bgr, const QPalette& palette) {
    if (bgr & kSystemColourFlag) {
        switch (bgr) {
            case kSysWindowBackground:
                return palette.color(QPalette::Base);
            case kSysButtonFace:
                return palette.color(QPalette::Button);
            case kSysButtonText:
                return palette.color(QPalette::ButtonText);
            default:
                return palette.color(QPalette::WindowText);
        }
    }
    // Red is the low byte: 0x00DF9F20 gives red 0x20, green 0x9F, blue 0xDF.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor FromRole(const ColourSpec& spec, const QPalette& palette) {
    switch (spec.role) {
        case ColourRole::WindowBackground:
            return FromBgr(kSysWindowBackground, palette);
        case ColourRole::ButtonText:
            return FromBgr(kSysButtonText, palette);
        case ColourRole::ButtonFace:
            return FromBgr(kSysButtonFace, palette);
        case ColourRole::Fixed:
            break;
    }
    // The mask clears the top byte, so a fixed colour is never taken for a system one.
    return FromBgr(spec.bgr & 0x00FFFFFFu, palette);
}

}  // namespace tqm
