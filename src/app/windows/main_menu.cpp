/*
 * Builds the main window's menu bar and passes each chosen entry on to whatever already does that
 * work: the window, its logic, the profile panel or the dialogs. The constructor fills the menus
 * through Add, which gives each action an object name, and action() finds it again by that name.
 * Just before the file, tools or view menu opens, UpdateEnabled copies the state of the buttons
 * and of the extended view into the entries. The network ports and line settings windows are made
 * at first use and then reused.
 */
#include "app/windows/main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/startup/app_identity.h"
#include "app/windows/calibration_entry.h"
#include "app/windows/frm_line_settings.h"
#include "app/windows/frm_main.h"
#include "app/windows/main_records.h"
#include "app/windows/network_ports_dialog.h"
#include "app/windows/profile_buttons.h"
#include "mainwindow/main_window_logic.h"
#include "window/control_names.h"
#include "window/dialogs.h"
#include "window/port_panel.h"
#include "window/profile_panel.h"

namespace tqm {

namespace {

// Takes the platform's own spelling of a key, for display only; Add treats an empty string as an
// entry without a key.
QString KeyText(const QKeySequence& key) {
    return key.toString(QKeySequence::NativeText);
}

}  // namespace

MainMenu::MainMenu(frmMain& window, QString manualPath, std::function<void(const QString&)> open)
    : QObject(&window),
      window_(window),
      manualPath_(std::move(manualPath)),
      open_(std::move(open)) {
    bar_ = new QMenuBar(&window);
    bar_->setObjectName(QStringLiteral("menuBar"));
    bar_->setNativeMenuBar(false);
    // The handlers below capture this reference and run long after the constructor has returned,
    // so the logic object it names has to live as long as the menu's actions.
    MainWindowLogic& pieces = window_.pieces();

    QMenu* file = bar_->addMenu(tr("文件(&F)"));
    Add(file, QT_TR_NOOP("保存日志…"), QStringLiteral("saveLog"), QString(), [this] {
        window_.pieces().monitor().SaveLog(window_.pieces().files(), window_.platform().dialogs);
    });
    file->addSeparator();
    Add(file, QT_TR_NOOP("保存配置…"), QStringLiteral("saveProfile"), QString(),
        [&pieces] { pieces.profiles().Save(); });
    Add(file, QT_TR_NOOP("载入配置…"), QStringLiteral("loadProfile"), QString(),
        [&pieces] { pieces.profiles().Load(); });
    Add(file, QT_TR_NOOP("比较配置…"), QStringLiteral("compareProfile"), QString(),
        [&pieces] { pieces.profiles().Compare(); });
    file->addSeparator();
    Add(file, QT_TR_NOOP("退出"), QStringLiteral("quit"), QString(), [this] { window_.close(); });

    QMenu* view = bar_->addMenu(tr("视图(&V)"));
    QAction* extended = Add(view, QT_TR_NOOP("扩展视图"), QStringLiteral("extendedView"),
                            KeyText(frmMain::extendedViewKey()),
                            [this] { window_.setExtendedView(!window_.extendedView()); });
    // Choosing a checkable entry flips its mark by itself, while the handler flips the window's
    // own state. UpdateEnabled sets the mark from the window at the next opening, because the view
    // also changes by other ways, such as the detection entry below.
    extended->setCheckable(true);
    Add(view, QT_TR_NOOP("温度曲线"), QStringLiteral("trend"), KeyText(frmMain::trendKey()),
        [this] { window_.ShowTrend(); });
    Add(view, QT_TR_NOOP("总线…"), QStringLiteral("bus"), KeyText(frmMain::busKey()),
        [this] { window_.ShowBus(); });
    Add(view, QT_TR_NOOP("记录…"), QStringLiteral("records"), KeyText(MainRecords::recordsKey()),
        [this] { window_.records().ShowRecords(); });

    QMenu* tools = bar_->addMenu(tr("工具(&T)"));
    Add(tools, QT_TR_NOOP("校准…"), QStringLiteral("calibration"), QString(),
        [this] { window_.calibration().Show(); });
    Add(tools, QT_TR_NOOP("自动查找"), QStringLiteral("detect"), QString(), [this] {
        // The scan's button is the extended view's; it shows the scan's state and its stop.
        window_.setExtendedView(true);
        window_.logic().Click(names::kCommand1);
    });
    tools->addSeparator();
    Add(tools, QT_TR_NOOP("网络端口…"), QStringLiteral("networkPorts"), QString(),
        [this] { ShowNetworkPorts(); });
    Add(tools, QT_TR_NOOP("线路设置…"), QStringLiteral("lineSettings"), QString(), [this] {
        // The window is made once and shown again afterwards. It gets a function for the port
        // rather than a value, so the port can be asked for when it is needed and is not fixed at
        // the first opening.
        if (lineSettings_ == nullptr) {
            MainWindowLogic& p = window_.pieces();
            lineSettings_ = new frmLineSettings(
                p.lineOptions(), [&p] { return p.survey().Port(); }, &window_);
        }
        lineSettings_->show();
        lineSettings_->raise();
        lineSettings_->activateWindow();
    });

    QMenu* help = bar_->addMenu(tr("帮助(&H)"));
    // The handler reads open_ when the entry is chosen, so an opener set later through setOpener
    // takes effect without rebuilding the menu.
    Add(help, QT_TR_NOOP("使用说明"), QStringLiteral("manual"), QString(),
        [this] { open_(manualPath_); });
    Add(help, QT_TR_NOOP("快捷键"), QStringLiteral("keys"), QString(),
        [this] { window_.platform().dialogs.Show(Dialogs::Icon::Information, KeysText()); });
    Add(help, QT_TR_NOOP("关于"), QStringLiteral("about"), QString(), [this] {
        window_.platform().dialogs.Show(Dialogs::Icon::Information, window_.windowTitle());
    });

    // The entries that send wait as their buttons do; the detection waits for a closed port.
    for (QMenu* m : {file, tools, view})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateEnabled(); });
}

// The callers mark their texts with QT_TR_NOOP, which only lets the translation tools collect
// them; the lookup itself happens here through tr. The name must be unique within the bar, because
// action() returns a single match.
QAction* MainMenu::Add(QMenu* menu, const char* text, const QString& name, const QString& key,
                       std::function<void()> act) {
    // "\t" puts the key at the entry's right, as a shortcut is shown, without binding it.
    QString shown = tr(text);
    if (!key.isEmpty())
        shown += QLatin1Char('\t') + key;
    QAction* a = menu->addAction(shown);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [act = std::move(act)] { act(); });
    return a;
}

// The search is recursive: the actions are children of their menus, and the menus are children of
// the bar. An unknown name gives null.
QAction* MainMenu::action(const QString& name) const {
    return bar_->findChild<QAction*>(name);
}

// Runs once per opening, so a change while a menu stays open shows at the next one. An entry or
// button that is null is passed over and keeps its state, which means a renamed entry would
// silently stop following its button.
void MainMenu::UpdateEnabled() {
    ProfileButtons& profiles = window_.profileButtons();
    const auto same = [this](const char* name, const QPushButton* b) {
        if (QAction* a = action(QString::fromLatin1(name)); a != nullptr && b != nullptr)
            a->setEnabled(b->isEnabled());
    };
    same("saveProfile", profiles.saveButton());
    same("loadProfile", profiles.loadButton());
    same("compareProfile", profiles.compareButton());
    same("calibration", window_.calibration().button());
    if (QAction* detect = action(QStringLiteral("detect")))
        detect->setEnabled(window_.logic().form().enabled(names::kCommand1));
    if (QAction* extended = action(QStringLiteral("extendedView")))
        extended->setChecked(window_.extendedView());
}

NetworkPortsDialog& MainMenu::ShowNetworkPorts() {
    if (networkPorts_ == nullptr)
        networkPorts_ = new NetworkPortsDialog(window_.logic(), &window_);
    // A reused dialog may hold an old list, so it is filled again at each opening. Showing does
    // nothing for a dialog already visible behind another window, hence the raise and the
    // activation.
    networkPorts_->Refill();
    networkPorts_->show();
    networkPorts_->raise();
    networkPorts_->activateWindow();
    return *networkPorts_;
}

// The keys are written out here, whereas the view entries take theirs from the key functions; a
// changed binding has to be changed in this text and its translations too.
QString MainMenu::KeysText() {
    return tr("F12  扩展视图\nF11  温度曲线\nF8  总线\nF9  记录");
}

}  // namespace tqm
