/*
 * Puts a button on the main window and opens the calibration window from it, building that window
 * on the first Show() and reusing it on later ones.
 */
#include "app/calibration_entry.h"

#include <QPushButton>

#include "app/frm_calibration.h"
#include "app/twips.h"
#include "window/port_panel.h"

namespace tqm {

namespace {
// Right of the ID group, the size of 复位通信参数 (twips).
constexpr int kLeft = 3720;
constexpr int kTop = 5760;
constexpr int kWidth = 1335;
constexpr int kHeight = 495;
}  // namespace

CalibrationEntry::CalibrationEntry(QWidget& mainWindow, frmMainLogic& logic, FileDialogs& files,
                                   Dialogs& dialogs, Timer& timer)
    : main_(mainWindow), logic_(logic), files_(files), dialogs_(dialogs), timer_(timer) {
    button_ = new QPushButton(tr("校准…"), &main_);
    button_->setObjectName(QStringLiteral("cmdCalibration"));
    // At 96 DPI a pixel is 15 twips, so the button is 89 x 33 pixels at (248, 384).
    button_->setGeometry(TwipsToPixels(kLeft, kTop, kWidth, kHeight, LogicalDpi(&main_)));
    connect(button_, &QPushButton::clicked, this, [this] { Show(); });
}

CalibrationEntry::~CalibrationEntry() {
    delete window_;
}

frmCalibration& CalibrationEntry::Show() {
    if (window_ == nullptr) {
        // The record sink is chosen here, once: a sink set later does not reach a window already
        // made.
        window_ =
            new frmCalibration({logic_.requests(), logic_.form(), dialogs_, files_,
                                logic_.platform().settings, sink_ != nullptr ? *sink_ : none_},
                               timer_, &main_);
        window_->resize(980, 640);
    }
    window_->show();
    // A window already open behind others is brought to the front.
    window_->raise();
    window_->activateWindow();
    return *window_;
}

}  // namespace tqm
