#include "window/trend_feed.h"
#include "window/control_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "module/registers.h"
#include "serial/timer.h"
#include "settings/settings_store.h"
#include "window/dialogs.h"
#include "window/form_state.h"
#include "window/group_values.h"
#include "window/port_panel_interface.h"
#include "window/request_cycle.h"

namespace tqm {

double Celsius(std::uint16_t raw) {
    const auto tenths = static_cast<std::int16_t>(raw);
    if (tenths == kSensorErrorTenths)
        return std::nan("");
    return tenths / 10.0;
}

namespace {
bool IsTemperatureRead(const Request& q) {
    return q.function == kReadHolding && q.reg == reg::kTemperature && q.value == 1;
}

int KeptPollSeconds(const SettingsStore& settings) {
    bool ok = false;
    const int s = settings
                      .GetSetting(QLatin1String(TrendFeed::kSettingsSection),
                                  QLatin1String(TrendFeed::kPollSecondsKey), QString())
                      .trimmed()
                      .toInt(&ok);
    return ok && s >= TrendFeed::kMinPollSeconds && s <= TrendFeed::kMaxPollSeconds
               ? s
               : TrendFeed::kDefaultPollSeconds;
}
}  // namespace

TrendFeed::TrendFeed(Window window, Timer& pollTimer, Timer& redrawTimer)
    : w_(window),
      poll_(pollTimer),
      redraw_(redrawTimer),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }),
      pollSeconds_(KeptPollSeconds(window.settings)) {
    poll_.setEnabled(false);
    redraw_.setEnabled(false);
    redraw_.setInterval(kRedrawMs);
    poll_.setInterval(pollSeconds_ * 1000);
    LineExchange& ex = w_.requests.exchange();
    autoSentConn_ = ex.AutoSent.connect([this](const AutoSentFrame& a) {
        // A detection scan hears other ports at rates being tried: none of it is the
        // temperature of the module the trend follows.
        if (w_.requests.scanning())
            return;
        if (stations_.empty())
            Take(a.temperature);
        else
            TakeFrom(a.station, a.temperature);
    });
    finishedConn_ = ex.Finished.connect([this](const Request& q, const Outcome& o) {
        // Whoever asked, the answer is the module's temperature.
        if (!IsTemperatureRead(q) || !o.ok())
            return;
        if (stations_.empty())
            Take(o.value);
        else
            TakeFrom(q.station, o.value);
    });
    sentConn_ = ex.Sent.connect([this](const Bytes&) { sentUs_ = w_.requests.nowUs(); });
    closedConn_ = w_.panel.PortClosed.connect([this] { StopPolling(); });
    pollConn_ = poll_.Tick.connect([this] { PollTick(); });
    redrawConn_ = redraw_.Tick.connect([this] { RedrawTick(); });
}

TrendFeed::~TrendFeed() {
    *alive_ = false;
    w_.requests.exchange().AutoSent.disconnect(autoSentConn_);
    w_.requests.exchange().Finished.disconnect(finishedConn_);
    w_.requests.exchange().Sent.disconnect(sentConn_);
    w_.panel.PortClosed.disconnect(closedConn_);
    poll_.Tick.disconnect(pollConn_);
    redraw_.Tick.disconnect(redrawConn_);
    poll_.setEnabled(false);
    redraw_.setEnabled(false);
}

qint64 TrendFeed::nowTick() const {
    return qint64(w_.requests.nowUs() / 1000);
}

void TrendFeed::Take(std::uint16_t raw) {
    model_.Add(nowTick(), clock_(), Celsius(raw));
    // The first sample after a quiet spell is drawn one interval later; samples meanwhile
    // share that frame.
    if (!redraw_.enabled())
        redraw_.setEnabled(true);
}

void TrendFeed::RedrawTick() {
    redraw_.setEnabled(false);
    Redraw.raise();
}

bool TrendFeed::setPolling(bool on, int seconds) {
    setPollSeconds(seconds);
    if (!on) {
        StopPolling();
        return false;
    }
    if (!w_.requests.portOpen()) {
        w_.dialogs.Show(Dialogs::Icon::Information,
                        QCoreApplication::translate("frmMain", "串口未打开!"));
        StopPolling();
        return false;
    }
    if (poll_.enabled())
        return true;
    poll_.setEnabled(true);
    PollingChanged.raise();
    // Whoever ticks the box wants a value now, not one interval later.
    PollTick();
    return polling();
}

void TrendFeed::setPollSeconds(int seconds) {
    const int s = std::clamp(seconds, kMinPollSeconds, kMaxPollSeconds);
    const QString text = QString::number(s);
    const QString section = QLatin1String(kSettingsSection);
    const QString key = QLatin1String(kPollSecondsKey);
    if (w_.settings.GetSetting(section, key, QString()) != text)
        w_.settings.SaveSetting(section, key, text);
    pollSeconds_ = s;
    if (poll_.interval() != s * 1000)
        poll_.setInterval(s * 1000);
}

bool TrendFeed::polling() const {
    return poll_.enabled();
}

void TrendFeed::StopPolling() {
    if (!poll_.enabled())
        return;
    poll_.setEnabled(false);
    PollingChanged.raise();
}

void TrendFeed::PollTick() {
    if (!w_.requests.portOpen()) {
        StopPolling();
        return;
    }
    // A detection scan owns the line, a survey has locked the read buttons, or the last round
    // still waits in the queue or for its answers: this tick gives way.
    if (w_.requests.scanning() || !w_.form.enabled(names::kCommand8) || inRound_)
        return;
    // An address the read cannot go to would ask the same question every tick: say it once.
    if (Watched().empty()) {
        StopPolling();
        w_.dialogs.Show(Dialogs::Icon::Information,
                        QCoreApplication::translate("frmMain", "请输入有效数字!"));
        return;
    }
    StartRound();
}

}  // namespace tqm
