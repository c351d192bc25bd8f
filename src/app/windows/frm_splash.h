#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "app/startup/splash_logic.h"

class QGroupBox;
class QLabel;

namespace tqm {

// The borderless splash: the picture, the copyright frame with the product line and the link
// to the maker's homepage or the manual. Its rules live in SplashLogic; this class only draws and
// forwards events.
class frmSplash : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidthTwips = 12015;
    static constexpr int kHeightTwips = 10680;

    frmSplash(Timer& timer1, bool& showSplash, DocumentOpener& opener, AppIdentity identity,
              SplashLogic::Hooks hooks, QWidget* parent = nullptr);
    ~frmSplash() override;

    SplashLogic& logic() { return *logic_; }
    QGroupBox* frame1() const { return frame1_; }
    QLabel* label1() const { return label1_; }
    QLabel* labURL() const { return labURL_; }
    // Where a click lands on the picture, outside the frame.
    QPoint surfacePoint() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ApplyLinkColour();
    void CentreOnScreen();

    std::unique_ptr<SplashLogic> logic_;
    QImage picture_;
    QGroupBox* frame1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* labURL_ = nullptr;
    bool shownOnce_ = false;
};

}  // namespace tqm
