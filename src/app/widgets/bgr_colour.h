#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

#include "window/control_spec.h"

namespace tqm {

// Colours are kept as 0x00BBGGRR. A value with the top bit set names a system colour by its
// index (0x8000000F button face, 0x80000012 button text, 0x80000005 window background), as the
// window logic may hand the widgets a colour of the desktop's scheme instead of a fixed one.
constexpr std::uint32_t kSystemColourFlag = 0x80000000u;
constexpr std::uint32_t kSysWindowBackground = kSystemColourFlag | 0x05;
constexpr std::uint32_t kSysButtonFace = kSystemColourFlag | 0x0F;
constexpr std::uint32_t kSysButtonText = kSystemColourFlag | 0x12;

QColor FromBgr(std::uint32_t bgr, const QPalette& palette);
QColor FromRole(const ColourSpec& spec, const QPalette& palette);

}  // namespace tqm
