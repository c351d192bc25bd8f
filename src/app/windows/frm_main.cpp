#include "app/windows/frm_main.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>

#include "app/startup/app_identity.h"
#include "app/widgets/app_fonts.h"
#include "app/widgets/artwork.h"
#include "app/widgets/form_widgets.h"
#include "app/widgets/twips.h"
#include "app/widgets/window_placement.h"
#include "app/windows/calibration_entry.h"
#include "app/windows/frm_bus.h"
#include "app/windows/frm_trend.h"
#include "app/windows/main_menu.h"
#include "app/windows/main_records.h"
#include "app/windows/monitor_menu.h"
#include "app/windows/profile_buttons.h"
#include "mainwindow/main_window_logic.h"
#include "serial/qt_timer.h"
#include "window/control_names.h"
#include "window/control_spec.h"
#include "window/port_panel.h"
#include "window/profile_panel.h"
#include "window/request_cycle.h"
#include "window/status_line.h"
#include "window/survey_panel.h"
#include "window/trend_feed.h"

namespace tqm {

namespace {

// The detection button belongs to the port panel, but its place (4200 twips into a frame 3810
// wide) lies past the frame's right edge, where the frame would clip it, and over the 地址
// group. The extended view shows it at the head of the column of the groups it adds, at the
// height its place gives it (the port panel's top, 840, plus its own 225).
constexpr int kDetectButtonLeftTwips = 11160;
constexpr int kDetectButtonTopTwips = 840 + 225;
// Right of the widest group the extended window keeps the margin the window keeps on its left.
constexpr int kExtendedRightMarginTwips = 240;
// The status line in the point size of the window's small buttons.
constexpr double kStatusFontPt = 9;

}  // namespace

frmMain::frmMain(Platform& platform, const AppIdentity& identity, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      platform_(platform),
      logic_(std::make_unique<MainWindowLogic>(platform)) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowTitle(identity.mainCaption());
    setWindowIcon(AppIcon());
    setFont(ToolFont(kFrmMainFontSize));

    const std::vector<ControlSpec>& rows = FrmMainControls();
    // The form keeps its own coordinates below the menu bar.
    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("form"));
    controls_ = new FormWidgets(form_, logic(), rows);

    extendedWidthTwips_ = kFrmMainWidthTwips;
    for (const ControlSpec& row : rows) {
        if (!row.visible)
            extendedControls_ << row.name;
        if (row.parent.isEmpty())
            extendedWidthTwips_ =
                std::max(extendedWidthTwips_, row.left + row.width + kExtendedRightMarginTwips);
    }

    if (const ControlSpec* detect = FindControl(names::kCommand1)) {
        if (QWidget* button = control(names::kCommand1)) {
            const bool shown = logic().form().visible(names::kCommand1);
            button->setParent(form_);
            button->setGeometry(TwipsToPixels(kDetectButtonLeftTwips, kDetectButtonTopTwips,
                                              detect->width, detect->height, LogicalDpi(form_)));
            button->setVisible(shown);
        }
    }

    auto* toggle = new QShortcut(extendedViewKey(), this);
    toggle->setContext(Qt::WindowShortcut);
    connect(toggle, &QShortcut::activated, this, [this] { setExtendedView(!extended_); });

    if (auto* box = qobject_cast<QPlainTextEdit*>(control(names::kTxtMonitor))) {
        monitorMenu_ = new MonitorMenu(box, logic(), logic_->files(), platform_.dialogs);
        connect(monitorMenu_, &MonitorMenu::trendRequested, this, [this] { ShowTrend(); });
        connect(monitorMenu_, &MonitorMenu::busRequested, this, [this] { ShowBus(); });
    }
    profileButtons_ = new ProfileButtons(form_, logic_->profiles());
    auto* trendShortcut = new QShortcut(trendKey(), this);
    trendShortcut->setContext(Qt::WindowShortcut);
    connect(trendShortcut, &QShortcut::activated, this, [this] { ShowTrend(); });

    auto* busShortcut = new QShortcut(busKey(), this);
    busShortcut->setContext(Qt::WindowShortcut);
    connect(busShortcut, &QShortcut::activated, this, [this] { ShowBus(); });

    // Setting writes, profiles loaded and calibrations leave their records in the window's store.
    logic_->KeepRecords();
    records_ =
        new MainRecords(this, *logic_, platform_.settings, logic_->files(), platform_.dialogs);
    calibration_ = std::make_unique<CalibrationEntry>(*form_, logic_->calibration(),
                                                      logic_->survey(), logic_->files());
    calibration_->setLineText([this] { return logic_->status().LineText(); });
    // While a detection scan or the bus window's survey or re-addressing owns the line, the
    // buttons beside the groups that send requests of their own wait as the groups do: theirs
    // would go out at whatever setting is being tried, and 载入配置… writes settings.
    surveyConn_ = logic_->survey().Changed.connect([this] { EnableLineButtons(); });
    scanningConn_ =
        logic_->requests().ScanningChanged.connect([this](bool) { EnableLineButtons(); });

    MakeStatusLine();
    menu_ = new MainMenu(*this, identity.manualPath(), [](const QString& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    });
    ApplySize();
    CentreOnScreen();
}

void frmMain::MakeStatusLine() {
    // Below the form, whose place and size stay as they are: the window grows by its height.
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusLine"));
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setFont(ToolFont(kStatusFontPt));
    statusOutcome_ = new QLabel(statusBar_);
    statusOutcome_->setObjectName(QStringLiteral("statusOutcome"));
    statusPort_ = new QLabel(statusBar_);
    statusPort_->setObjectName(QStringLiteral("statusPort"));
    statusLearned_ = new QLabel(statusBar_);
    statusLearned_->setObjectName(QStringLiteral("statusLearned"));
    statusBar_->addWidget(statusOutcome_, 1);
    statusBar_->addPermanentWidget(statusLearned_);
    statusBar_->addPermanentWidget(statusPort_);
    statusConn_ = logic_->status().Changed.connect([this] { ShowStatus(); });
    ShowStatus();
}

void frmMain::ShowStatus() {
    statusOutcome_->setText(logic_->status().outcome());
    statusPort_->setText(logic_->status().port());
    statusLearned_->setText(logic_->status().learned());
}

void frmMain::EnableLineButtons() {
    const bool free = !logic_->survey().running() && !logic_->requests().scanning();
    for (QPushButton* b : {profileButtons_->saveButton(), profileButtons_->loadButton(),
                           profileButtons_->compareButton(), calibration_->button()}) {
        if (b != nullptr)
            b->setEnabled(free);
    }
}

void frmMain::setFileDialogs(FileDialogs& files) {
    logic_->files().setTarget(&files);
}

TrendFeed& frmMain::trendFeed() {
    return logic_->trend();
}

frmTrend& frmMain::ShowTrend() {
    if (trend_ == nullptr) {
        trend_ = new frmTrend(logic_->trendView(), this);
        PlaceTrend();
    }
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
    trend_->Redraw();
    return *trend_;
}

frmBus& frmMain::ShowBus() {
    if (bus_ == nullptr) {
        bus_ = new frmBus(logic_->survey(), logic_->files(), platform_.dialogs, this);
        bus_->setLineText([this] { return logic_->status().LineText(); });
    }
    bus_->show();
    bus_->raise();
    bus_->activateWindow();
    return *bus_;
}

frmMain::~frmMain() {
    // The logic outlives the buttons below: a scan or survey it ends on the way out must not
    // reach them.
    logic_->status().Changed.disconnect(statusConn_);
    logic_->survey().Changed.disconnect(surveyConn_);
    logic_->requests().ScanningChanged.disconnect(scanningConn_);
    // The trend window listens to the feed, the profile buttons and the widgets to the logic:
    // they go before it, in that order (the calibration window, which uses the request cycle,
    // before all).
    calibration_.reset();
    // The bus window listens to the survey.
    delete bus_;
    bus_ = nullptr;
    delete trend_;
    trend_ = nullptr;
    delete profileButtons_;
    profileButtons_ = nullptr;
    delete records_;
    records_ = nullptr;
    delete controls_;
    controls_ = nullptr;
}

frmMainLogic& frmMain::logic() {
    return logic_->window();
}

SurveyPanel& frmMain::survey() {
    return logic_->survey();
}

DetectionPanel& frmMain::detection() {
    return logic_->detection();
}

QWidget* frmMain::control(const QString& name) const {
    return controls_ != nullptr ? controls_->widget(name) : nullptr;
}

void frmMain::Load() {
    logic().Load();
}

QSize frmMain::sizeTwips(bool extended) const {
    return QSize(extended ? extendedWidthTwips_ : kFrmMainWidthTwips, kFrmMainHeightTwips);
}

void frmMain::setExtendedView(bool on) {
    if (on == extended_)
        return;
    extended_ = on;
    for (const QString& name : std::as_const(extendedControls_))
        logic().form().setVisible(name, on);
    if (monitorMenu_ != nullptr)
        monitorMenu_->setBusShown(on);
    ApplySize();
    // The window grows to the right; near the screen's edge it moves in so nothing is cut off.
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        if (frameGeometry().right() > avail.right())
            move(std::max(avail.left(), x() - (frameGeometry().right() - avail.right())), y());
    }
}

void frmMain::ApplySize() {
    const double dpi = LogicalDpi(this);
    const QSize twips = sizeTwips(extended_);
    const int width = TwipsToPixels(twips.width(), dpi);
    const int formHeight = TwipsToPixels(twips.height(), dpi);
    const int menuHeight = menu_ != nullptr ? menu_->bar()->sizeHint().height() : 0;
    const int statusHeight = statusBar_ != nullptr ? statusBar_->sizeHint().height() : 0;
    if (menu_ != nullptr)
        menu_->bar()->setGeometry(0, 0, width, menuHeight);
    form_->setGeometry(0, menuHeight, width, formHeight);
    if (statusBar_ != nullptr)
        statusBar_->setGeometry(0, menuHeight + formHeight, width, statusHeight);
    setFixedSize(width, menuHeight + formHeight + statusHeight);
}

void frmMain::PlaceTrend() {
    const QScreen* where = screen();
    if (where == nullptr)
        return;
    // Without a window manager nothing else places the window, and a window system may put it
    // at the screen's corner or across its edge. Its decorations are taken to be the main
    // window's (none without a window manager).
    const QSize decorations = frameGeometry().size() - size();
    const QRect frame =
        PlaceBeside(where->availableGeometry(), frameGeometry(), trend_->size() + decorations,
                    trend_->minimumSizeHint() + decorations);
    trend_->resize(frame.size() - decorations);
    trend_->move(frame.topLeft());
}

void frmMain::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QRect(screen->availableGeometry().center() - rect().center(), size()));
}

void frmMain::closeEvent(QCloseEvent* event) {
    logic().Unload();
    event->accept();
}

}  // namespace tqm
