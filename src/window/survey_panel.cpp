/*
 * Runs a survey of the bus, or the move of one module to a new address, over the window's serial
 * object. Start and ReAddress close the technician's port, lock the controls and call Step. Step
 * opens the port at the step's settings and submits one request; Taken hands the outcome to
 * survey_ or move_ and calls Step again, until End closes the port and unlocks the controls. Calls
 * on the way can run handlers that end the run or delete the panel, so alive_ and token_ are
 * checked after them.
 */
#include "window/survey_panel.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "bus/line_timing.h"
#include "bus/survey_table.h"
#include "records/change_records.h"
#include "records/csv_writer.h"
#include "serial/ccomm.h"
#include "window/click_table.h"
#include "window/control_names.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/form_state.h"
#include "window/group_tables.h"
#include "window/port_panel_interface.h"
#include "window/request_cycle.h"

namespace tqm {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Rounded up: an estimate said is one kept.
QString Seconds(std::uint64_t us) {
    // Works in tenths of a second: 1210000 µs plus 99999 is 13 whole tenths, shown as "1.3".
    const std::uint64_t tenths = (us + 99999) / 100000;
    return QString::number(static_cast<double>(tenths) / 10.0, 'f', 1);
}

// A request that never goes out (a line that is never quiet) or whose answer never ends is cut
// here: a few times its own time-out, and a second more.
std::uint32_t CapMs(std::uint32_t timeoutMs) {
    // A step with a time-out of 200 ms is cut at 1800 ms.
    return timeoutMs * 4 + 1000;
}

}  // namespace

SurveyPanel::SurveyPanel(Window window) : w_(window) {
    // The time each request leaves, so that its answer's turnaround can be told.
    sentConn_ = w_.requests.exchange().Sent.connect(
        [this](const Bytes&) { stepSentUs_ = w_.requests.nowUs(); });
    // What the line brings while a step is out, for the line's health (SurveyHealth counts only
    // between a step's Begin and End).
    echoConn_ =
        w_.requests.exchange().EchoDropped.connect([this](const Bytes&) { health_.Echo(); });
    // Expected answers are not counted here, since they reach the health figures through Taken.
    frameConn_ = w_.requests.exchange().FrameReceived.connect(
        [this](const Bytes&, LineExchange::FrameRole role) {
            if (role == LineExchange::FrameRole::Unasked)
                health_.Unasked();
        });
}

// The subscriptions go first, so nothing the closing port raises reaches them. Clearing the shared
// flag then tells a pending request's callback, and any method still on the stack, not to touch
// the panel.
SurveyPanel::~SurveyPanel() {
    w_.requests.exchange().Sent.disconnect(sentConn_);
    w_.requests.exchange().EchoDropped.disconnect(echoConn_);
    w_.requests.exchange().FrameReceived.disconnect(frameConn_);
    *alive_ = false;
    if (running()) {
        // The port the panel opened goes back closed, and whatever waits on it is dropped.
        survey_.reset();
        move_.reset();
        CloseOwnPort();
        Lock(false);
    }
}

void SurveyPanel::setTurnaroundMs(std::uint32_t ms) {
    // Zero is kept and means no allowance: EstimateText words it differently and ReAddress falls
    // back to the ceiling. A running survey is not affected, as it got its options at Start.
    turnaroundMs_ = std::min(ms, kMaxTurnaroundMs);
}

LineSettings SurveyPanel::WindowLine() const {
    LineSettings line;
    // A text that is no number gives a rate of 0.
    line.baud = w_.form.text(names::kCombt).trimmed().toInt();
    const int parity = w_.form.listIndex(names::kParity);
    // Mark and space are no settings of the module.
    line.parity =
        parity >= 0 && parity <= 2 ? static_cast<ModuleParity>(parity) : ModuleParity::None;
    // Index 1 is two stop bits; anything else, no selection included, counts as one.
    line.stopBits = w_.form.listIndex(names::kStopBit) == 1 ? 2 : 1;
    return line;
}

// An empty settings list is the sign that there is nothing to try. SettingsEstimateUs,
// EstimateText and Start test for it before they use the options.
SurveyOptions SurveyPanel::Options() const {
    SurveyOptions o;
    o.turnaroundMs = turnaroundMs_;
    o.ceilingMs = CeilingMs();
    if (onlyWindowSettings_) {
        // A rate the module does not have leaves nothing to try.
        const LineSettings line = WindowLine();
        o.settings.clear();
        if (ModuleBaudPositionOf(line.baud))
            o.settings.push_back(line);
    }
    return o;
}

std::uint32_t SurveyPanel::CeilingMs() const {
    return static_cast<std::uint32_t>(w_.requests.exchange().ceilingUs() / 1000);
}

std::optional<int> SurveyPanel::Port() const {
    const QString entry = w_.form.text(names::kComboPort).trimmed();
    if (!entry.startsWith(QStringLiteral("COM")))
        return std::nullopt;
    bool ok = false;
    // "COM12" gives 12. An entry with anything but a positive number after the prefix gives
    // nullopt.
    const int port = entry.mid(3).toInt(&ok);
    return ok && port > 0 ? std::optional<int>(port) : std::nullopt;
}

std::uint64_t SurveyPanel::SettingsEstimateUs() const {
    const SurveyOptions o = Options();
    // A BusSurvey is built just to be asked for its figure, so a running survey_ is left alone.
    return o.settings.empty() ? 0 : BusSurvey(o).SettingsEstimateUs();
}

QString SurveyPanel::EstimateText() const {
    const SurveyOptions o = Options();
    if (o.settings.empty())
        return QCoreApplication::translate("SurveyPanel", "主窗口的波特率不是模块的波特率!");
    // This phrase gets its own number first and then goes into the longer sentence as %5.
    const QString wait =
        o.turnaroundMs > 0
            ? QCoreApplication::translate("SurveyPanel", "按应答余量 %1 毫秒").arg(o.turnaroundMs)
            : QCoreApplication::translate("SurveyPanel", "按模块应答广播的快慢");
    if (o.settings.size() == 1)
        return QCoreApplication::translate(
                   "SurveyPanel",
                   "探测 %1 最多 %2 秒; 有应答时扫描地址 %3 … %4, 每个地址的等待时间%5计算")
            .arg(SettingsText(o.settings.front()))
            .arg(Seconds(SettingsEstimateUs()))
            .arg(o.firstAddress)
            .arg(o.lastAddress)
            .arg(wait);
    return QCoreApplication::translate(
               "SurveyPanel",
               "查找线路设置 (%1 种) 最多 %2 秒; 之后在每个有应答的设置扫描地址 %3 … %4, "
               "每个地址的等待时间%5计算")
        .arg(o.settings.size())
        .arg(Seconds(SettingsEstimateUs()))
        .arg(o.firstAddress)
        .arg(o.lastAddress)
        .arg(wait);
}

void SurveyPanel::Warn(const QString& text) {
    w_.dialogs.Show(Dialogs::Icon::Warning, text);
}

void SurveyPanel::Lock(bool locked) {
    FormState& f = w_.form;
    // The port and its settings are the survey's while it runs; a group's request would go out
    // at whatever setting is being tried.
    for (const QString& name : {names::kComboPort, names::kCmdOpenPort, names::kCmdClosePort,
                                names::kCombt, names::kStopBit, names::kParity, names::kCommand1}) {
        // A form may lack some of these controls, so each is looked up before it is set.
        if (f.has(name))
            f.setEnabled(name, !locked);
    }
    for (const ButtonRow& row : GroupButtons()) {
        const QString name = QString::fromUtf8(row.button);
        if (f.has(name))
            f.setEnabled(name, !locked);
    }
    // The loops enable all controls alike, whatever the port's state, so the port panel sets its
    // buttons after them; the other way round its choice would be overwritten.
    if (!locked)
        w_.panel.SetButtonState();
}

// True means that the survey was started, not that it still runs: if the port does not open, Step
// has already ended it on return.
bool SurveyPanel::Start() {
    if (running() || w_.requests.comm() == nullptr)
        return false;
    if (w_.requests.scanning()) {
        Warn(QCoreApplication::translate("SurveyPanel", "正在查找模块, 请先停止查找!"));
        return false;
    }
    const std::optional<int> port = Port();
    if (!port) {
        Warn(QCoreApplication::translate("SurveyPanel", "请先选择串口!"));
        return false;
    }
    // The technician's port closes as by 关闭: the survey opens it at its own settings.
    if (w_.requests.portOpen())
        w_.clicks.Press(names::kCmdClosePort);
    const SurveyOptions options = Options();
    if (options.settings.empty()) {
        Warn(QCoreApplication::translate("SurveyPanel", "主窗口的波特率不是模块的波特率!"));
        return false;
    }
    // Kept beyond the run: Pick looks it up in the port list, and a later ReAddress opens the same
    // port.
    port_ = *port;
    survey_ = std::make_unique<BusSurvey>(options);
    openLine_.reset();
    stopRequested_ = false;
    stopped_ = false;
    percent_ = 0;
    stepsSent_ = 0;
    report_ = SurveyReport{};
    health_ = SurveyHealth{};
    lastMove_.reset();
    // Drops what the window still had waiting. It must come before Step, or the first step would
    // be cancelled with it.
    w_.requests.Reset(Outcome::Kind::Cancelled);
    Lock(true);
    Step();
    return true;
}

// Only asks for the end: the next Step sees the flag and calls End, which raises Finished. During
// a move survey_ is null and the call does nothing.
void SurveyPanel::Stop() {
    if (survey_ == nullptr || stopRequested_)
        return;
    stopRequested_ = true;
    phaseText_ = QCoreApplication::translate("SurveyPanel", "正在停止…");
    // The request on the line ends at its own time-out at the latest.
    if (stepId_ != 0)
        w_.requests.GiveUpIn(stepId_, stepTimeoutMs_);
    Changed.raise();
}

// When the port does not open or is lost in the first read, End has already run by the time false
// comes back, so the caller must simply return.
bool SurveyPanel::OpenAt(const LineSettings& line) {
    cComm* comm = w_.requests.comm();
    if (comm == nullptr)
        return false;
    // Steps at the same settings share one open port, so a sweep over many addresses does not
    // reopen it each time.
    if (comm->PortOpen() && openLine_ && *openLine_ == line)
        return true;
    comm->CloseComm();
    // Forgotten before the new open, so that a failed one cannot pass for the old settings later.
    openLine_.reset();
    const std::int32_t result =
        comm->OpenComm(port_, line.baud, line.stopBits - 1, static_cast<std::int32_t>(line.parity));
    // The port's state decides whether the open worked; the result code merely picks the message.
    if (!comm->PortOpen()) {
        QString text = result == cComm::UnknownBaud
                           ? QCoreApplication::translate("SurveyPanel", "不支持该波特率!")
                           : QCoreApplication::translate("SurveyPanel", "串口打开失败!");
        const QString reason = comm->LastOpenError();
        if (result != cComm::UnknownBaud && !reason.isEmpty())
            text += kLineBreak + reason;
        End(text);
        return false;
    }
    openLine_ = line;
    // What the driver held from before the open belongs to no step; the exchange shows it for
    // what it is.
    const std::shared_ptr<bool> alive = alive_;
    // Reading can run handlers that delete the panel. The flag is therefore checked through a
    // local copy of the pointer, as the member would be gone too.
    comm->ReadNow();
    if (!*alive)
        return false;
    if (!comm->PortOpen()) {
        End(QCoreApplication::translate("SurveyPanel", "串口已断开!"));
        return false;
    }
    return true;
}

void SurveyPanel::SetPhase(const SurveyStep& step) {
    const QString at = SettingsText(step.line);
    // A move has no percentage, so percent_ keeps the value it had.
    if (move_ != nullptr) {
        phaseText_ = QCoreApplication::translate("SurveyPanel", "改地址: %1").arg(at);
        return;
    }
    // Held at 99 while steps are still going out: 30 of 120 gives 25, 120 of 120 gives 99. End
    // sets 100 for a survey that was not stopped.
    percent_ = survey_->stepsPlanned() > 0
                   ? std::min(99, 100 * survey_->stepsDone() / survey_->stepsPlanned())
                   : 0;
    switch (survey_->phase()) {
        case SurveyPhase::Settings:
            phaseText_ = QCoreApplication::translate("SurveyPanel", "查找线路设置: %1").arg(at);
            break;
        case SurveyPhase::Sweep: {
            const std::size_t s = survey_->sweepSetting();
            const std::optional<std::uint64_t> learned = survey_->LearnedTurnaroundUs(s);
            phaseText_ =
                QCoreApplication::translate(
                    "SurveyPanel", "扫描地址 %1 (%2), 每个地址等 %3 毫秒 (%4), 还剩最多 %5 秒")
                    .arg(step.request.station)
                    .arg(at)
                    .arg(survey_->SweepTimeoutMs(s))
                    .arg(learned
                             ? QCoreApplication::translate("SurveyPanel", "模块应答用了 %1 毫秒")
                                   .arg(QString::number(static_cast<double>(*learned) / 1000, 'f',
                                                        1))
                             : QCoreApplication::translate("SurveyPanel", "应答时间未测出"))
                    .arg(Seconds(survey_->RemainingEstimateUs()));
            break;
        }
        case SurveyPhase::Identify:
            phaseText_ = QCoreApplication::translate("SurveyPanel", "读取地址 %1 的模块 (%2)")
                             .arg(step.request.station)
                             .arg(at);
            break;
        case SurveyPhase::Done:
        case SurveyPhase::Stopped:
            break;
    }
}

void SurveyPanel::Step() {
    // Requests are not interrupted midway; a stop takes effect here, between two steps.
    if (survey_ != nullptr && stopRequested_) {
        End(QString());
        return;
    }
    // Relies on Next giving the same step until Take has had an outcome, because Taken asks again
    // for the step just answered.
    const std::optional<SurveyStep> step = survey_ != nullptr ? survey_->Next() : move_->Next();
    if (!step) {
        End(QString());
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    if (!OpenAt(step->line))
        return;  // ended
    SetPhase(*step);
    Changed.raise();
    // A listener of Changed may have deleted the panel or ended the run, and then no request may
    // go out.
    if (!*alive || !running())
        return;
    // Marks this one request. CloseOwnPort and later steps raise the number, so an outcome that
    // comes late no longer matches and is dropped.
    const std::uint64_t token = ++token_;
    stepTimeoutMs_ = step->timeoutMs;
    ++stepsSent_;
    // Must come before Submit, as the request may leave, and even end, inside that call.
    if (survey_ != nullptr)
        health_.Begin(step->line, step->request.station);
    const std::uint64_t id = w_.requests.Submit(
        step->request,
        [this, alive, token](const Outcome& o) {
            if (*alive && token == token_)
                Taken(o);
        },
        step->timeoutMs);
    // Its outcome may have come already (a failed write), and the run gone on or ended.
    if (!*alive || token != token_)
        return;
    // Stored only after the check above: a nested Step would have set the id of a newer request,
    // which this one must not overwrite.
    stepId_ = id;
    w_.requests.GiveUpIn(id, CapMs(step->timeoutMs));
}

// A lost port, a failed write or a cancelled request ends the run. Other outcomes, time-outs and
// exceptions included, are findings and go on to the survey or the move.
void SurveyPanel::Taken(const Outcome& o) {
    stepId_ = 0;
    switch (o.kind) {
        case Outcome::Kind::PortLost:
            End(QCoreApplication::translate("SurveyPanel", "串口已断开!"));
            return;
        case Outcome::Kind::WriteFailed:
            End(QCoreApplication::translate("SurveyPanel", "发送失败!") + kLineBreak + o.Why());
            return;
        case Outcome::Kind::Cancelled: {
            // The port closed under the step (a port pulled out is closed before its loss is
            // told), or the request cycle was reset (the window unloads: no serial object).
            const cComm* comm = w_.requests.comm();
            // Set so that End counts the survey as stopped even when it gets no failure text.
            stopRequested_ = true;
            End(comm != nullptr && !comm->PortOpen()
                    ? QCoreApplication::translate("SurveyPanel", "串口已断开!")
                    : QString());
            return;
        }
        default:
            break;
    }
    if (survey_ != nullptr) {
        // Asked before Take, which moves the survey on; afterwards the step and its settings would
        // be the next one's.
        const std::optional<SurveyStep> step = survey_->Next();
        const std::optional<std::uint64_t> began = w_.requests.exchange().answerBeganUs();
        // Sent at 5000 µs and begun at 8200 µs gives 3200. An answer time not later than the
        // sending counts as 0, since the unsigned difference would wrap round to a huge number.
        const std::optional<std::uint64_t> turnaround =
            step && began ? TurnaroundSeenUs(step->line, step->request, o,
                                             *began > stepSentUs_ ? *began - stepSentUs_ : 0)
                          : std::nullopt;
        // The health figures take a missing turnaround as 0, while the survey is told that there
        // was none.
        health_.End(o, turnaround.value_or(0), w_.requests.exchange().timing());
        survey_->Take(o, turnaround);
    } else
        move_->Take(o);
    Step();
}

void SurveyPanel::CloseOwnPort() {
    // Raised before the port closes, so that an outcome delivered by the closing is ignored
    // instead of entering Taken and ending the run again.
    ++token_;
    stepId_ = 0;
    openLine_.reset();
    cComm* comm = w_.requests.comm();
    if (comm != nullptr && comm->PortOpen())
        comm->CloseComm();
}

// An empty failure is a normal end or a stop asked for; any other text also marks a survey as
// stopped and is shown.
void SurveyPanel::End(const QString& failure) {
    // A step the survey ends on (the port lost or closed under it) leaves nothing of the line's
    // health, and what comes after it (the window's own requests) is no step's.
    health_.Drop();
    if (move_ != nullptr) {
        EndMove();
        if (!failure.isEmpty())
            Warn(failure);
        return;
    }
    if (survey_ == nullptr)
        return;
    // Taken out of the member first, so that a nested End finds nothing to do, while the results
    // stay at hand for the report.
    std::unique_ptr<BusSurvey> survey = std::move(survey_);
    if (stopRequested_ || !failure.isEmpty()) {
        // Stopped before it is classified, so that the report rests on what had been found by
        // then.
        survey->Stop();
        stopped_ = true;
    }
    report_ = Classify(*survey);
    if (!stopped_)
        percent_ = 100;
    phaseText_ = stopped_ ? QCoreApplication::translate("SurveyPanel", "已停止: 找到 %1 个地址")
                                .arg(report_.stations.size())
                          : QCoreApplication::translate("SurveyPanel", "完成: 找到 %1 个地址")
                                .arg(report_.stations.size());
    // Said only of a completed survey: one cut short has not tried everything.
    if (!stopped_ && survey->answering().empty())
        phaseText_ = QCoreApplication::translate("SurveyPanel", "完成: 任何设置都无应答");
    for (const LineSettings& l : report_.noisy)
        phaseText_ +=
            kLineBreak +
            QCoreApplication::translate("SurveyPanel", "线路有噪声: %1").arg(SettingsText(l));
    for (const QuietSetting& q : report_.quiet)
        phaseText_ += kLineBreak + QCoreApplication::translate(
                                       "SurveyPanel",
                                       "%1 有应答, 但没有一个地址应答: 模块可能需要更长的时间 "
                                       "(试将应答余量设为 %2 ms)")
                                       .arg(SettingsText(q.line))
                                       .arg(q.tryTurnaroundMs);
    const std::shared_ptr<bool> alive = alive_;
    // The port is closed and the controls are free again before the warning or any listener runs,
    // so these find the window in its normal state.
    CloseOwnPort();
    Lock(false);
    if (!failure.isEmpty())
        Warn(failure);
    if (!*alive)
        return;
    Changed.raise();
    // Checked again because a listener of Changed may have deleted the panel.
    if (*alive)
        Finished.raise();
}

void SurveyPanel::EndMove() {
    std::unique_ptr<ReAddressing> move = std::move(move_);
    const ReAddressing::Result result = move->result();
    lastMove_ = result;
    StationReport& row = report_.stations[moveRow_];
    // Copied now, because the row gets the new address below and the sort may then put another
    // station in its place.
    const int from = row.address;
    const std::shared_ptr<bool> alive = alive_;
    CloseOwnPort();
    Lock(false);
    switch (result) {
        case ReAddressing::Result::Moved:
            row.address = static_cast<std::uint8_t>(moveTo_);
            // Restores the order by address: moving 1 to 7 among 1, 5, 9 leaves 5, 7, 9, so row
            // numbers held from before no longer fit. Stations with equal addresses at different
            // settings keep their order.
            std::stable_sort(report_.stations.begin(), report_.stations.end(),
                             [](const StationReport& a, const StationReport& b) {
                                 return a.address < b.address;
                             });
            phaseText_ = QCoreApplication::translate("SurveyPanel", "地址 %1 的模块已改为地址 %2")
                             .arg(from)
                             .arg(moveTo_);
            break;
        case ReAddressing::Result::Refused:
            phaseText_ = QCoreApplication::translate("SurveyPanel", "地址 %1 已被占用, 未改地址!")
                             .arg(moveTo_);
            Warn(phaseText_ + kLineBreak + move->why());
            break;
        case ReAddressing::Result::NoModule:
            phaseText_ =
                QCoreApplication::translate("SurveyPanel", "地址 %1 无应答, 未改地址!").arg(from);
            Warn(phaseText_ + kLineBreak + move->why());
            break;
        case ReAddressing::Result::Failed:
            phaseText_ = QCoreApplication::translate("SurveyPanel", "改地址失败!");
            Warn(phaseText_ + kLineBreak + move->why());
            break;
        case ReAddressing::Result::Running:
            // The run was cut off before the move had a result. No warning is given here, since
            // End shows the failure text when there is one.
            phaseText_ = QCoreApplication::translate("SurveyPanel", "改地址失败!");
            break;
    }
    if (records_ != nullptr) {
        const bool moved = result == ReAddressing::Result::Moved;
        // A record is made for failed moves as well, with the move's own explanation as the
        // reason.
        OperationRecord r = ReaddressRecord(move->id(), from, moveTo_, moved);
        r.port = movePort_;
        r.station = author_.station;
        r.operatorName = author_.operatorName;
        r.started = moveStarted_;
        r.ended = now_ ? now_() : QDateTime::currentDateTime();
        r.passed = moved;
        r.reason = moved ? QString() : move->why();
        // An empty text means that the record was kept. A lost record is reported but does not
        // change the result of the move.
        const QString lost = records_->Record(r);
        if (!lost.isEmpty())
            Warn(RecordLostText(lost));
    }
    if (!*alive)
        return;
    Changed.raise();
    if (*alive)
        Finished.raise();
}

// The sink is not owned and must outlive its use here; null turns records off. Without a clock
// function the system's time is taken.
void SurveyPanel::setRecords(RecordSink* sink, RecordAuthor author,
                             std::function<QDateTime()> now) {
    records_ = sink;
    author_ = std::move(author);
    now_ = std::move(now);
}

bool SurveyPanel::ReAddress(int row, int to) {
    if (running() || w_.requests.comm() == nullptr || row < 0 ||
        row >= static_cast<int>(report_.stations.size()))
        return false;
    if (w_.requests.scanning()) {
        Warn(QCoreApplication::translate("SurveyPanel", "正在查找模块, 请先停止查找!"));
        return false;
    }
    const StationReport& r = report_.stations[static_cast<std::size_t>(row)];
    if (r.verdict != Verdict::Module) {
        Warn(QCoreApplication::translate("SurveyPanel", "地址 %1 上不是一个模块, 不能改地址!")
                 .arg(r.address));
        return false;
    }
    if (to < 1 || to > 247) {
        Warn(QCoreApplication::translate("SurveyPanel", "站地址为 1 … 247!"));
        return false;
    }
    for (const StationReport& other : report_.stations) {
        // The same address at other line settings is no conflict. The module's own row is compared
        // too, so a move from 5 to 5 is refused, and no request goes out for it.
        if (other.address == to && other.line == r.line) {
            lastMove_ = ReAddressing::Result::Refused;
            Warn(QCoreApplication::translate("SurveyPanel", "地址 %1 已被占用, 未改地址!").arg(to));
            return false;
        }
    }
    if (w_.requests.portOpen())
        w_.clicks.Press(names::kCmdClosePort);
    // The index stays good until EndMove, because Start, which replaces the report, refuses while
    // a move runs.
    moveRow_ = static_cast<std::size_t>(row);
    moveTo_ = to;
    moveStarted_ = now_ ? now_() : QDateTime::currentDateTime();
    movePort_ = w_.form.text(names::kComboPort);
    lastMove_.reset();
    // Without an allowance of the technician's, each read waits as long as any may.
    move_ = std::make_unique<ReAddressing>(r.line, r.address, static_cast<std::uint8_t>(to),
                                           turnaroundMs_ > 0 ? turnaroundMs_ : CeilingMs());
    w_.requests.Reset(Outcome::Kind::Cancelled);
    Lock(true);
    // The same loop as for a survey; with survey_ null it takes its steps from move_.
    Step();
    return true;
}

// All checks come before the first change, so a false return leaves the port and the form as they
// were. The port is not opened here.
bool SurveyPanel::Pick(int row) {
    if (running() || row < 0 || row >= static_cast<int>(report_.stations.size()))
        return false;
    const StationReport& r = report_.stations[static_cast<std::size_t>(row)];
    if (r.verdict != Verdict::Module) {
        Warn(QCoreApplication::translate("SurveyPanel", "地址 %1 上不是一个模块, 不能选用!")
                 .arg(r.address));
        return false;
    }
    FormState& f = w_.form;
    const int portIndex =
        int(f.items(names::kComboPort).indexOf(QStringLiteral("COM%1").arg(port_)));
    if (portIndex < 0) {
        Warn(QCoreApplication::translate("SurveyPanel", "串口 COM%1 已不在列表中!").arg(port_));
        return false;
    }
    int baudIndex = -1;
    const QStringList bauds = f.items(names::kCombt);
    for (int i = 0; i < bauds.size() && baudIndex < 0; ++i) {
        // Compared as numbers, so blanks around a list entry do not matter; the first match ends
        // the loop.
        if (bauds[i].trimmed().toInt() == r.line.baud)
            baudIndex = i;
    }
    if (baudIndex < 0) {
        Warn(QCoreApplication::translate("SurveyPanel", "不支持该波特率!"));
        return false;
    }
    // The lists only a closed port may change.
    if (w_.requests.portOpen())
        w_.clicks.Press(names::kCmdClosePort);
    f.setListIndex(names::kComboPort, portIndex);
    f.setListIndex(names::kCombt, baudIndex);
    // The reverse of WindowLine: one stop bit is index 0, two are index 1, and the parity's value
    // is its place in the list.
    if (f.has(names::kStopBit))
        f.setListIndex(names::kStopBit, r.line.stopBits - 1);
    if (f.has(names::kParity))
        f.setListIndex(names::kParity, static_cast<int>(r.line.parity));
    f.setText(names::kSlaveaddr, QString::number(r.address));
    return true;
}

QString SurveyPanel::VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Module:
            return QCoreApplication::translate("SurveyPanel", "模块");
        case Verdict::SharedAddress:
            return QCoreApplication::translate("SurveyPanel", "一个地址上有多个模块");
        case Verdict::NoisyLine:
            return QCoreApplication::translate("SurveyPanel", "线路有噪声");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString SurveyPanel::CsvText() const {
    const QStringList columns = SurveyColumns();
    // The temperature stays a number a spreadsheet can add up; every other cell is text.
    const auto temperatureColumn = columns.indexOf(QStringLiteral("temperature"));
    QString csv = columns.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const StationReport& r : report_.stations) {
        const QStringList cells = SurveyRow(r);
        QStringList quoted;
        // Should there be no temperature column, indexOf has given -1, which no index equals, and
        // all cells are quoted as text.
        for (qsizetype i = 0; i < cells.size(); ++i)
            quoted << CsvField(cells[i], i == temperatureColumn ? CsvCell::Number : CsvCell::Text);
        csv += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return csv;
}

const StationStats* SurveyPanel::Health(const StationReport& r) const {
    // Null when nothing was counted for this address at these settings. The figures are those of
    // the last survey, since Start replaces health_.
    return health_.Find(r.line, r.address);
}

QStringList SurveyPanel::HealthColumns() {
    // The order and number of these headings must match HealthCells and kHealthColumns, seven in
    // all.
    return {QCoreApplication::translate("SurveyPanel", "读取"),
            QCoreApplication::translate("SurveyPanel", "失败"),
            QCoreApplication::translate("SurveyPanel", "应答时间 中值/最长"),
            QCoreApplication::translate("SurveyPanel", "延迟"),
            QCoreApplication::translate("SurveyPanel", "回显"),
            QCoreApplication::translate("SurveyPanel", "CRC 错误"),
            QCoreApplication::translate("SurveyPanel", "未请求的帧")};
}

QStringList SurveyPanel::HealthCells(const StationReport& r) const {
    const StationStats* s = Health(r);
    // A station without figures gets a full row of dashes, so the table keeps its width.
    if (s == nullptr)
        return QStringList(kHealthColumns, QStringLiteral("-"));
    const auto ms = [](std::uint64_t us) {
        return QString::number(static_cast<double>(us) / 1000.0, 'f', 1);
    };
    return {
        QString::number(s->requests),
        QString::number(s->failures()),
        QStringLiteral("%1 / %2 ms").arg(ms(s->MedianTurnaroundUs()), ms(s->WorstTurnaroundUs())),
        QStringLiteral("%1 ms").arg(ms(s->heldUs)),
        s->echoes > 0 ? QCoreApplication::translate("SurveyPanel", "有 (%1)").arg(s->echoes)
                      : QCoreApplication::translate("SurveyPanel", "无"),
        QString::number(s->crcErrors),
        QString::number(s->unasked)};
}

bool SurveyPanel::SaveCsv(FileDialogs& files) {
    const QString path = files.SaveFileName(
        QCoreApplication::translate("SurveyPanel", "保存CSV…"), QStringLiteral("survey.csv"),
        QCoreApplication::translate("SurveyPanel", "CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves
    // an existing file as it was. A failed write makes commit return false, which is why write is
    // not checked by itself.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(CsvText().toUtf8());
        if (file.commit())
            return true;
    }
    Warn(QCoreApplication::translate("SurveyPanel", "无法保存文件!") + kLineBreak +
         file.errorString());
    return false;
}

}  // namespace tqm
