#include "app/windows/frm_splash.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/widgets/app_fonts.h"
#include "app/widgets/artwork.h"
#include "app/widgets/bgr_colour.h"
#include "app/widgets/twips.h"

namespace tqm {

namespace {
constexpr double kSplashFontSize = 9;
}

frmSplash::frmSplash(Timer& timer1, bool& showSplash, DocumentOpener& opener, AppIdentity identity,
                     SplashLogic::Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      logic_(std::make_unique<SplashLogic>(timer1, showSplash, opener, std::move(identity),
                                           std::move(hooks))),
      picture_(DrawSplashPicture()) {
    setObjectName(QStringLiteral("frmSplash"));
    // A splash window does not keep the program alive by default; this one must, since before
    // the main window appears it is the program's only window.
    setAttribute(Qt::WA_QuitOnClose, true);
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowTitle(QStringLiteral("TQM8LK"));
    setWindowIcon(AppIcon());

    const double dpi = LogicalDpi(this);
    setFixedSize(TwipsToPixels(kWidthTwips, dpi), TwipsToPixels(kHeightTwips, dpi));

    frame1_ = new QGroupBox(QCoreApplication::translate("frmSplash", "版权信息"), this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFont(ToolFont(kSplashFontSize));
    frame1_->setGeometry(TwipsToPixels(0, 9630, 12030, 1005, dpi));
    frame1_->setAutoFillBackground(true);
    frame1_->setMouseTracking(true);
    frame1_->installEventFilter(this);

    label1_ = new QLabel(QStringLiteral("Label1"), frame1_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setFont(ToolFont(kSplashFontSize));
    label1_->setGeometry(TwipsToPixels(135, 270, 7260, 285, dpi));

    labURL_ = new QLabel(frame1_);
    labURL_->setObjectName(QStringLiteral("labURL"));
    labURL_->setFont(ToolFont(kSplashFontSize));
    labURL_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL_->setGeometry(TwipsToPixels(5190, 540, 2160, 180, dpi));
    labURL_->setMouseTracking(true);
    labURL_->setCursor(Qt::PointingHandCursor);
    labURL_->installEventFilter(this);

    logic_->Load();
    label1_->setText(logic_->label1Caption());
    labURL_->setText(logic_->urlCaption());
    // The link sizes itself to its text, keeping its left edge.
    labURL_->resize(labURL_->sizeHint());
    CentreOnScreen();
}

frmSplash::~frmSplash() = default;

QPoint frmSplash::surfacePoint() const {
    return QPoint(picture_.width() / 2, picture_.height() / 2);
}

void frmSplash::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QRect(screen->availableGeometry().center() - rect().center(), size()));
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawImage(QPoint(0, 0), picture_);
}

void frmSplash::mousePressEvent(QMouseEvent* event) {
    // Presses that the frame and its labels pass on arrive here too; only the picture counts
    // as the surface.
    const QPoint pos = event->position().toPoint();
    if (frame1_->geometry().contains(pos)) {
        // The user's click activates the splash, whatever the window system did before.
        logic_->Activated();
        return;
    }
    logic_->SurfaceClicked();
}

void frmSplash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show and the user's clicks activate the splash. Activation the window
    // system reports by itself does not count: a window manager may hand it back to the splash
    // when the box of the 15th tick closes, which would stop the timer and leave the splash
    // over the main window. The first show counts also where no window manager reports it.
    if (!shownOnce_) {
        shownOnce_ = true;
        logic_->Activated();
    }
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
    if (watched == labURL_) {
        if (event->type() == QEvent::MouseMove) {
            logic_->MouseOverLink();
            ApplyLinkColour();
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            logic_->Activated();
            logic_->LinkClicked();
            return true;
        }
    } else if (watched == frame1_ && event->type() == QEvent::MouseMove) {
        // Moves over Label1 reach the frame as well (labels do not track the mouse); only
        // the frame's own area turns the link black.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        QWidget* child = frame1_->childAt(pos);
        if (child == nullptr) {
            logic_->MouseOverFrame();
            ApplyLinkColour();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmSplash::ApplyLinkColour() {
    const auto colour = logic_->linkColour();
    if (!colour)
        return;
    QPalette pal = labURL_->palette();
    pal.setColor(QPalette::WindowText, FromBgr(*colour, pal));
    labURL_->setPalette(pal);
}

}  // namespace tqm
