/*
 * Runs the real window against a simulator process and drives it much as a user would, by clicks
 * and keystrokes. The constructor only wires the platform objects together; the window is built by
 * the first call that needs it, and most helpers go through window() for that reason. What went
 * over the line is read back from the monitor box's text. A simulator has to be started before the
 * port is opened, since it provides the device behind the link.
 */
#include "tests/reliability/tool_on_pty.h"

#include <QTest>

#include "app/startup/app_identity.h"
#include "rtu/frame_helpers.h"
#include "tests/fuzz/harness/oracle.h"

namespace tqm::testing {

ToolOnPty::ToolOnPty() : link_(dir_.filePath(QStringLiteral("ttyTQM8LK"))) {
    const QString link = link_;
    backend_ = std::make_unique<QtSerialBackend>([link] { return QMap<int, QString>{{1, link}}; });
    platform_ = std::make_unique<Platform>(
        Platform{*backend_, clock_, pump_, dialogs, settings_, files_, timerPCComm_, timer1_,
                 timers_.trendPoll, timers_.trendRedraw, timers_.calibrationPace,
                 timers_.recordsRetry, nullptr});
}

ToolOnPty::~ToolOnPty() {
    // The window goes first: its textChanged handler writes to temperatureShown_, which is
    // declared last and would otherwise be destroyed before it. The back-end follows, ahead of the
    // simulator at the other end of the line.
    window_.reset();
    backend_.reset();
    sim_.reset();
}

bool ToolOnPty::startSimulator(const QStringList& options, QString* error) {
    // Assignment alone would construct the new run while the old one still exists. A run that
    // fails to start stays in sim_, so its output can still be read.
    sim_.reset();
    sim_ = std::make_unique<SimulatorRun>(QStringLiteral(TQM8LK_SIM_BINARY), link_);
    return sim_->start(options, error);
}

frmMain& ToolOnPty::window() {
    if (!window_) {
        window_ = std::make_unique<frmMain>(*platform_, AppIdentity::Configured());
        window_->Load();
        window_->show();
        auto* ch1 = qobject_cast<QLineEdit*>(window_->control(QStringLiteral("CH1")));
        QObject::connect(ch1, &QLineEdit::textChanged,
                         [this](const QString& text) { temperatureShown_ << text; });
    }
    return *window_;
}

QPushButton* ToolOnPty::button(const char* name) {
    return qobject_cast<QPushButton*>(window().control(QString::fromLatin1(name)));
}

QLineEdit* ToolOnPty::box(const char* name) {
    return qobject_cast<QLineEdit*>(window().control(QString::fromLatin1(name)));
}

void ToolOnPty::click(const char* name) {
    QTest::mouseClick(button(name), Qt::LeftButton);
}

void ToolOnPty::type(const char* name, const QString& text) {
    QLineEdit* edit = box(name);
    // The first key replaces the selection; an empty text sends no key and leaves the old content.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void ToolOnPty::openPort() {
    FormState& form = logic().form();
    form.UserPicked(QStringLiteral("ComboPort"), 0);
    form.UserPicked(QStringLiteral("Combt"),
                    int(form.items(QStringLiteral("Combt")).indexOf("9600")));
    click("cmdOpenPort");
}

bool ToolOnPty::panelOpen() {
    return !button("cmdOpenPort")->isEnabled() && button("cmdClosePort")->isEnabled() &&
           !window().control(QStringLiteral("ComboPort"))->isEnabled();
}

bool ToolOnPty::panelClosed() {
    return button("cmdOpenPort")->isEnabled() && !button("cmdClosePort")->isEnabled() &&
           window().control(QStringLiteral("ComboPort"))->isEnabled() &&
           window().control(QStringLiteral("Combt"))->isEnabled();
}

std::vector<Bytes> ToolOnPty::logged() const {
    std::vector<Bytes> frames;
    // Reads window_ directly, because window() would build one here.
    if (!window_)
        return frames;
    const QStringList lines =
        window_->logic().form().text(QStringLiteral("txtMonitor")).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QStringLiteral("接收: "))
            continue;
        const auto bytes = GetByteArrForHexString(lines[i + 1], QStringLiteral(" "));
        // A line that doesn't parse still counts, as an empty frame.
        frames.push_back(bytes.value_or(Bytes{}));
    }
    return frames;
}

int ToolOnPty::sentLines() const {
    return window_ ? int(window_->logic()
                             .form()
                             .text(QStringLiteral("txtMonitor"))
                             .count(QStringLiteral("发送: ")))
                   : 0;
}

QString TemperatureOf(const Bytes& frame) {
    if (frame.size() < 5)
        return QString();
    // High byte first, signed: FF 9C gives -100 tenths, and F8 00 gives -2048, shown as the error
    // text.
    const auto tenths = static_cast<std::int16_t>(frame[3] << 8 | frame[4]);
    return tenths == -2048 ? QStringLiteral("错误") : fuzz::TenthsShown(tenths);
}

}  // namespace tqm::testing
