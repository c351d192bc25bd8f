#include "app/frm_main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "app/app_fonts.h"
#include "app/app_identity.h"
#include "app/artwork.h"
#include "app/calibration_entry.h"
#include "app/form_widgets.h"
#include "app/frm_bus.h"
#include "app/frm_trend.h"
#include "app/main_records.h"
#include "app/monitor_menu.h"
#include "app/profile_buttons.h"
#include "app/twips.h"
#include "app/window_placement.h"
#include "mainwindow/main_window_logic.h"
#include "serial/qt_timer.h"
#include "window/control_names.h"
#include "window/control_spec.h"
#include "window/port_panel.h"
#include "window/profile_panel.h"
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
    controls_ = new FormWidgets(this, logic(), rows);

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
            button->setParent(this);
            button->setGeometry(TwipsToPixels(kDetectButtonLeftTwips, kDetectButtonTopTwips,
                                              detect->width, detect->height, LogicalDpi(this)));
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
    profileButtons_ = new ProfileButtons(this, logic_->profiles());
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
    calibration_ = std::make_unique<CalibrationEntry>(*this, logic(), logic_->files(),
                                                      platform_.dialogs, platform_.calibrationPace);
    calibration_->setRecordSink(logic_->recordSink());
    // While the bus window's survey or re-addressing owns the line, the buttons beside the groups
    // that send requests of their own wait as the groups do.
    logic_->survey().Changed.connect([this] {
        const bool free = !logic_->survey().running();
        for (QPushButton* b : {profileButtons_->saveButton(), profileButtons_->loadButton(),
                               profileButtons_->compareButton(), calibration_->button()}) {
            if (b != nullptr)
                b->setEnabled(free);
        }
    });

    ApplySize();
    CentreOnScreen();
}

void frmMain::setFileDialogs(FileDialogs& files) {
    logic_->files().setTarget(&files);
}

TrendFeed& frmMain::trendFeed() {
    return logic_->trend();
}

frmTrend& frmMain::ShowTrend() {
    if (trend_ == nullptr) {
        trend_ = new frmTrend(logic_->trend(), logic_->files(), platform_.dialogs, this);
        PlaceTrend();
    }
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
    trend_->Redraw();
    return *trend_;
}

frmBus& frmMain::ShowBus() {
    if (bus_ == nullptr)
        bus_ = new frmBus(logic_->survey(), logic_->files(), this);
    bus_->show();
    bus_->raise();
    bus_->activateWindow();
    return *bus_;
}

frmMain::~frmMain() {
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
    setFixedSize(TwipsToPixels(twips.width(), dpi), TwipsToPixels(twips.height(), dpi));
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
