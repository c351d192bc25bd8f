/*
 * Each font carries the whole ordered family list, so Qt can try the next name when one is not
 * installed.
 */
#include "app/widgets/app_fonts.h"

namespace tqm {

QStringList ToolFontFamilies() {
    return {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"),
            QStringLiteral("Noto Serif CJK SC")};
}

QFont ToolFont(double pointSize, bool bold) {
    QFont font;
    font.setFamilies(ToolFontFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace tqm
