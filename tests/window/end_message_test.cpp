// The window's words for how an operation ended: a lost port is said as the port panel says it,
// whatever the failure's own words were.

#include <gtest/gtest.h>

#include "window/end_message.h"

namespace tqm {
namespace {

TEST(EndMessage, ALostPortIsSaidAsThePortPanelSaysIt) {
    const QString passed = QStringLiteral("合格");
    const QString failed = QStringLiteral("不合格: %1");
    const QString detail = QStringLiteral("通讯失败: port lost");
    EXPECT_EQ(EndMessage(OperationEnd::Pass(), passed, failed, detail), passed);
    EXPECT_EQ(EndMessage(OperationEnd::Lost(QStringLiteral("port lost")), passed, failed, detail),
              QStringLiteral("不合格: 串口已断开!"));
    EXPECT_EQ(EndMessage(OperationEnd::Fail(QStringLiteral("no reply")), passed, failed, detail),
              QStringLiteral("不合格: 通讯失败: port lost"));
    EXPECT_EQ(EndMessage(OperationEnd::Stop(QStringLiteral("stopped")), passed, failed,
                         QStringLiteral("已停止")),
              QStringLiteral("不合格: 已停止"));
}

}  // namespace
}  // namespace tqm
