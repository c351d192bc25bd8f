#include "app/windows/calibration_entry.h"

#include <QPushButton>

#include "app/widgets/app_fonts.h"
#include "app/widgets/twips.h"
#include "app/windows/frm_calibration.h"
#include "window/calibration_panel.h"
#include "window/survey_panel.h"

namespace tqm {

namespace {
// In twips: level with 复位通信参数 (6960, 1440) and of its size and font, right of it, where
// neither view has a control (the extended view's groups fill the window's lower rows).
constexpr int kLeft = 8415;
constexpr int kTop = 1440;
constexpr int kWidth = 1335;
constexpr int kHeight = 495;
constexpr double kFontPt = 9;
}  // namespace

CalibrationEntry::CalibrationEntry(QWidget& mainWindow, CalibrationPanel& panel,
                                   const SurveyPanel& survey, FileDialogs& files)
    : main_(mainWindow), panel_(panel), survey_(survey), files_(files) {
    button_ = new QPushButton(tr("校准…"), &main_);
    button_->setObjectName(QStringLiteral("cmdCalibration"));
    button_->setFont(ToolFont(kFontPt));
    button_->setGeometry(TwipsToPixels(kLeft, kTop, kWidth, kHeight, LogicalDpi(&main_)));
    connect(button_, &QPushButton::clicked, this, [this] { Show(); });
}

CalibrationEntry::~CalibrationEntry() {
    delete window_;
}

frmCalibration& CalibrationEntry::Show() {
    if (window_ == nullptr) {
        window_ = new frmCalibration(panel_, files_, &main_);
        window_->setFoundStations([this] { return FoundStationsText(survey_.report()); });
        window_->resize(1240, 780);
        window_->setLineText(lineText_);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    return *window_;
}

}  // namespace tqm
