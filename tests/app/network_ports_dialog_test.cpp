// 工具 → 网络端口…: the dialog adds a named network line to the port list at once, says why a
// form is refused, and removes a line; in English it shows no Chinese.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTranslator>

#include "app/startup/app_options.h"
#include "app/windows/main_menu.h"
#include "app/windows/network_ports_dialog.h"
#include "main_window_world.h"

namespace tqm::testing {
namespace {

struct DialogDriver {
    NetworkPortsDialog& d;
    template <typename W>
    W* get(const char* name) const {
        W* w = d.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void fill(int kind, const QString& host, const QString& port, const QString& name) {
        get<QComboBox>("networkKind")->setCurrentIndex(kind);
        for (auto [field, text] : {std::pair{"networkHost", host}, std::pair{"networkPort", port},
                                   std::pair{"networkName", name}}) {
            // Typed as the user types; QTest types no Chinese, so a Chinese name is set.
            QLineEdit* e = get<QLineEdit>(field);
            e->clear();
            if (text.toLatin1() == text.toUtf8())
                QTest::keyClicks(e, text);
            else
                e->setText(text);
        }
    }
    void press(const char* button) { MainWindowWorld::click(get<QPushButton>(button)); }
    QString message() { return get<QLabel>("networkMessage")->text(); }
    QTableWidget* table() { return get<QTableWidget>("networkPortTable"); }
};

NetworkPortsDialog& OpenFromTheMenu(frmMain& window) {
    QAction* entry = window.menu().action(QStringLiteral("networkPorts"));
    EXPECT_NE(entry, nullptr);
    if (entry != nullptr)
        entry->trigger();
    return *window.menu().networkPortsDialog();
}

TEST(NetworkPortsDialog, AddsANamedLineToThePortListAndRemovesIt) {
    MainWindowWorld w;
    frmMain& window = w.show();
    ASSERT_EQ(window.menu().action(QStringLiteral("networkPorts"))->text(), "网络端口…");
    DialogDriver d{OpenFromTheMenu(window)};
    EXPECT_TRUE(d.d.isVisible());
    EXPECT_EQ(d.table()->rowCount(), 0);

    d.fill(0, QStringLiteral("10.0.0.5"), QStringLiteral("70000"), QStringLiteral("一号线"));
    d.press("networkAdd");
    EXPECT_EQ(d.message(), "端口号须在 1 到 65535 之间!");
    EXPECT_EQ(w.combo("ComboPort")->count(), 2);

    d.fill(1, QStringLiteral("10.0.0.5"), QStringLiteral("502"), QStringLiteral("一号线"));
    d.press("networkAdd");
    EXPECT_EQ(d.message(), "已添加 COM17: mbtcp://10.0.0.5:502");
    QComboBox* list = w.combo("ComboPort");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(2), "COM17");
    EXPECT_EQ(list->currentText(), "COM17");
    EXPECT_EQ(list->itemData(2, Qt::ToolTipRole).toString(), "一号线: mbtcp://10.0.0.5:502");
    EXPECT_EQ(w.settings.GetSetting("Ports", "COM17", {}), "mbtcp://10.0.0.5:502");
    ASSERT_EQ(d.table()->rowCount(), 1);
    EXPECT_EQ(d.table()->item(0, 1)->text(), "一号线");

    d.fill(0, QStringLiteral("10.0.0.6"), QStringLiteral("4001"), QStringLiteral("一号线"));
    d.press("networkAdd");
    EXPECT_EQ(d.message(), "名称已存在: 一号线 (COM17)");

    EXPECT_FALSE(d.get<QPushButton>("networkRemove")->isEnabled());
    d.table()->selectRow(0);
    d.press("networkRemove");
    EXPECT_EQ(d.message(), "已删除 COM17");
    EXPECT_EQ(d.table()->rowCount(), 0);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(w.settings.GetSetting("Ports", "COM17", "gone"), "gone");
}

TEST(NetworkPortsDialog, InEnglishItShowsNoChinese) {
    const std::unique_ptr<QTranslator> en = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(en, nullptr);
    QCoreApplication::installTranslator(en.get());
    {
        MainWindowWorld w;
        frmMain& window = w.show();
        DialogDriver d{OpenFromTheMenu(window)};
        QStringList texts{d.d.windowTitle(),
                          window.menu().action(QStringLiteral("networkPorts"))->text()};
        for (const QLabel* l : d.d.findChildren<QLabel*>())
            texts << l->text();
        for (const QPushButton* b : d.d.findChildren<QPushButton*>())
            texts << b->text();
        QComboBox* kind = d.get<QComboBox>("networkKind");
        for (int i = 0; i < kind->count(); ++i)
            texts << kind->itemText(i);
        for (int c = 0; c < d.table()->columnCount(); ++c)
            texts << d.table()->horizontalHeaderItem(c)->text();
        // Each refusal and each outcome, in English too.
        const std::pair<const char*, const char*> forms[] = {
            {"", "1"}, {"bad host!", "1"}, {"10.0.0.5", "0"}, {"10.0.0.5", "4001"}};
        for (const auto& [host, port] : forms) {
            d.fill(0, QString::fromLatin1(host), QString::fromLatin1(port), QStringLiteral("a"));
            d.press("networkAdd");
            texts << d.message();
        }
        d.fill(0, QStringLiteral("10.0.0.6"), QStringLiteral("1"), QString());
        d.press("networkAdd");
        texts << d.message();
        d.fill(0, QStringLiteral("10.0.0.6"), QStringLiteral("1"), QStringLiteral("a"));
        d.press("networkAdd");
        texts << d.message();
        d.table()->selectRow(0);
        d.press("networkRemove");
        texts << d.message();
        EXPECT_TRUE(texts.contains(QStringLiteral("Network ports")))
            << texts.join('|').toStdString();
        const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(chinese)) << t.toStdString();
    }
    QCoreApplication::removeTranslator(en.get());
}

}  // namespace
}  // namespace tqm::testing
