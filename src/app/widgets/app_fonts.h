#pragma once

#include <QFont>
#include <QStringList>

namespace tqm {

// The tool's texts are set in 宋体 (SimSun). Linux has no SimSun, so the families that follow
// are asked for in turn; each of them carries the GB2312 repertoire.
QStringList ToolFontFamilies();
QFont ToolFont(double pointSize, bool bold = false);

}  // namespace tqm
