/*
 * Runs a calibration over the window's serial line, one set-point after another, and turns the
 * results into rows, certificates and files. Start copies the inputs, BeginPoint makes a
 * BathCalibration for the set-point, and Pump asks it for steps: a request's answer or the pace
 * timer's tick calls Pump again. PointEnded then waits for NextPoint or goes to EndRun, which
 * makes the certificates. One request at most is out, marked by inFlight_; generation_ sets the
 * present point's answers apart from older ones.
 */
#include "window/calibration_panel.h"
#include "window/end_message.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "calibration/laboratory_certificate.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"
#include "settings/record_settings.h"
#include "settings/settings_store.h"
#include "window/control_names.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/form_state.h"
#include "window/request_cycle.h"
#include "window/save_report.h"
#include "window/setting_write_record.h"

namespace tqm {

namespace {

// A later set-point's window counts as stable only this close to its reference, so a bath still
// on its way there is waited for (as tqm8lk-cli calibrate --near does by default).
constexpr double kNextPointNearC = 1.0;

// For texts picked from a table at run time. They are marked with QT_TRANSLATE_NOOP where they
// stand, since the translation tools collect only literals.
QString Tr(const char* text) {
    return QCoreApplication::translate("CalibrationPanel", text);
}

// No value gives an empty text. With sign set, 1.3 becomes "+1.3" and zero also gets the plus; a
// negative number brings its own minus.
QString Degrees(std::optional<double> v, int decimals, bool sign = false) {
    if (!v)
        return QString();
    const QString s = QString::number(*v, 'f', decimals);
    return sign && *v >= 0 ? QStringLiteral("+") + s : s;
}

// "3,7,9" or "3, 7 9": every station once, in the order typed; false on anything else.
bool ParseStations(const QString& text, std::vector<std::uint8_t>& into) {
    into.clear();
    std::set<int> seen;
    const QStringList items =
        text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        bool ok = false;
        const int v = item.toInt(&ok);
        // The upper limit also keeps the cast to uint8_t exact. On a refusal the stations before
        // the bad item are still in the list ("3,300" leaves 3), so it may be used only after
        // true.
        if (!ok || v < 1 || v > 247)
            return false;
        if (seen.insert(v).second)
            into.push_back(static_cast<std::uint8_t>(v));
    }
    return !into.empty();
}

}  // namespace

// Gives the list in the form ParseStations reads, such as "3,7". A station reported more than once
// is listed once.
QString FoundStationsText(const SurveyReport& report) {
    QStringList list;
    for (const StationReport& r : report.stations) {
        const QString s = QString::number(r.address);
        if (r.verdict == Verdict::Module && !list.contains(s))
            list << s;
    }
    return list.join(QLatin1Char(','));
}

CalibrationPanel::CalibrationPanel(Window window) : window_(window) {
    tick_ = window_.pace.Tick.connect([this] {
        // The timer repeats but a wait is for one tick, so it is switched off first; Pump switches
        // it on again if the next step is a wait too.
        window_.pace.setEnabled(false);
        Pump();
    });
}

CalibrationPanel::~CalibrationPanel() {
    window_.pace.setEnabled(false);
    window_.pace.Tick.disconnect(tick_);
    // The request on the line holds a continuation into this panel: it must find nothing to run.
    ++generation_;
    // With no request of this panel on the line, the window's request cycle is left alone.
    if (inFlight_)
        window_.requests.Reset(Outcome::Kind::Cancelled);
}

CalibrationPanel::Inputs CalibrationPanel::Defaults() const {
    CalibrationSettings s;
    // Loaded along with the settings but not one of the inputs; Start reads the interval again for
    // itself.
    int days = 0;
    LoadCalibrationDefaults(window_.settings, s, days);
    Laboratory lab;
    LoadLaboratory(window_.settings, lab);
    Inputs in;
    in.toleranceC = s.toleranceC;
    in.operatorName = window_.settings.GetSetting(QStringLiteral("Calibration"),
                                                  QStringLiteral("Operator"), QString());
    in.stationName = LoadRecordSettings(window_.settings).station;
    in.customer = lab.customer;
    in.authoriser = lab.authoriser;
    return in;
}

std::uint64_t CalibrationPanel::NowMs() {
    // The tick count wraps at 2^32 ms; the panel's own count goes on.
    const std::uint32_t now = window_.clock.GetTickCount();
    // Unsigned subtraction gives the right difference across the wrap: from 4294967290 to 10 is 16
    // ms. It holds as long as two calls are less than 2^32 ms, about 49 days, apart.
    elapsedMs_ += static_cast<std::uint32_t>(now - lastTick_);
    lastTick_ = now;
    return elapsedMs_;
}

void CalibrationPanel::Say(const QString& text) {
    // Set before the signal, so that a listener reading the status gets the new text.
    status_ = text;
    Changed.raise();
}

// All checks come before the first change to the run, so after a refusal the last run's rows and
// certificates still stand. A call while a run is going on returns None and leaves that run as it
// is.
CalibrationPanel::Refusal CalibrationPanel::Start(const Inputs& in) {
    if (state_ == State::Running || state_ == State::AwaitingReference)
        return Refusal::None;
    // A scan opens the port at one setting after another; the calibration's readings would go
    // out at whichever is being tried.
    if (window_.requests.scanning()) {
        window_.dialogs.Show(
            Dialogs::Icon::Warning,
            QCoreApplication::translate("CalibrationPanel", "正在查找模块, 请先停止查找!"));
        return Refusal::Scanning;
    }
    if (!window_.requests.portOpen()) {
        window_.dialogs.Show(Dialogs::Icon::Warning,
                             QCoreApplication::translate("CalibrationPanel", "串口未打开!"));
        return Refusal::PortClosed;
    }
    if (!in.referenceC) {
        window_.dialogs.Show(Dialogs::Icon::Warning,
                             QCoreApplication::translate("CalibrationPanel", "请先输入参考值!"));
        return Refusal::NoReference;
    }
    // With no stations typed, the window's own slave address field is used. The list is parsed
    // into a local, so a bad entry does not touch stations_, by which the shown rows are found.
    const QString typed = in.stations.trimmed().isEmpty()
                              ? window_.form.text(names::kSlaveaddr).trimmed()
                              : in.stations;
    std::vector<std::uint8_t> stations;
    if (!ParseStations(typed, stations)) {
        window_.dialogs.Show(Dialogs::Icon::Warning,
                             QCoreApplication::translate("CalibrationPanel", "请输入有效数字!"));
        return Refusal::BadStation;
    }

    // The stored defaults come first and the typed inputs go over them; loaded later, they would
    // overwrite what was typed.
    base_ = CalibrationSettings();
    LoadCalibrationDefaults(window_.settings, base_, intervalDays_);
    base_.instrumentId = in.instrumentId.trimmed();
    base_.uncertaintyC = in.uncertaintyC;
    base_.toleranceC = in.toleranceC;
    base_.operatorName = in.operatorName.trimmed();
    base_.stationName = in.stationName.trimmed();
    base_.port = window_.form.text(names::kComboPort);
    // As every request of the window: the time the exchange learned, within the line options'
    // ceiling.
    base_.timeoutMs = 0;
    window_.settings.SaveSetting(QStringLiteral("Calibration"), QStringLiteral("Operator"),
                                 base_.operatorName);
    LoadLaboratory(window_.settings, lab_);
    // An empty customer or authoriser field keeps the stored one.
    if (!in.customer.trimmed().isEmpty())
        lab_.customer = in.customer.trimmed();
    if (!in.authoriser.trimmed().isEmpty())
        lab_.authoriser = in.authoriser.trimmed();
    run_ = RunConditions();
    run_.ambientC = in.ambientC;
    run_.humidityPercent = in.humidityPercent;
    run_.referenceCertificate = in.referenceCertificate.trimmed();
    run_.referenceDue = in.referenceDue;
    // No uncertainty given counts as 0 in the uncertainty inputs, while base_ still holds it as
    // not given.
    run_.uncertainty.referenceU = in.uncertaintyC.value_or(0);
    run_.uncertainty.bathStabilityC = in.bathStabilityC;
    run_.uncertainty.bathUniformityC = in.bathUniformityC;

    stations_ = std::move(stations);
    // At least one, since progress() divides by it.
    setPoints_ = std::max(in.setPoints, 1);
    // This frees the last run's calibrations. No answer can still be due for them: a run gets to
    // Done or to waiting for a reference only with no request out.
    points_.clear();
    certificates_.clear();
    stopAsked_ = false;
    BeginPoint(*in.referenceC);
    return Refusal::None;
}

// The first point takes every station and may adjust it; later points only verify. With stations
// 3, 7 and 9, if 7 fails at the first point, the second is made for 3 and 9, and the third for
// those of the two that pass there.
void CalibrationPanel::BeginPoint(double referenceC) {
    std::vector<CalibrationSettings> each;
    const bool first = points_.empty();
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        // At a later point only the modules that passed at the one before are checked.
        if (!first) {
            const BathCalibration& last = *points_.back();
            bool passed = false;
            for (std::size_t j = 0; j < last.size(); ++j)
                passed = passed || (last.calibration(j).settings().station == stations_[i] &&
                                    last.calibration(j).result().end.passed());
            if (!passed)
                continue;
        }
        CalibrationSettings s = base_;
        s.station = stations_[i];
        s.referenceC = referenceC;
        if (!first) {
            s.verifyOnly = true;
            s.nearC = kNextPointNearC;
        }
        each.push_back(s);
    }
    // Held by pointer, so a BathCalibration keeps its address while points_ grows; the reference
    // below and pointers into it stay good.
    points_.push_back(std::make_unique<BathCalibration>(
        std::move(each), sink_ != nullptr ? *sink_ : none_, run_.uncertainty, wallClock_));
    BathCalibration& bath = *points_.back();
    for (std::size_t j = 0; j < bath.size(); ++j) {
        const std::uint8_t station = bath.calibration(j).settings().station;
        // The row is the station's place in stations_, not in this point: with 3, 7, 9 and 7 left
        // out, station 9 is calibration 1 here but still row 2.
        const std::size_t row = static_cast<std::size_t>(
            std::find(stations_.begin(), stations_.end(), station) - stations_.begin());
        Calibration& c = bath.calibration(j);
        c.setCertificateIntervalDays(intervalDays_);
        c.PhaseChanged.connect([this](CalibrationPhase) { Changed.raise(); });
        c.Reading.connect([this, row](double v, CalibrationPhase p) { Reading.raise(row, v, p); });
    }
    state_ = State::Running;
    // A new number for each point: an answer that still carries an older one is dropped in Pump's
    // continuation.
    ++generation_;
    NowMs();
    // points_ already holds the new point, so its size is the point's number counted from 1.
    Say(stations_.size() == 1
            ? PhaseShown(CalibrationPhase::Identify)
            : QCoreApplication::translate("CalibrationPanel", "设定点 %1 / %2: %3 °C")
                  .arg(points_.size())
                  .arg(setPoints_)
                  .arg(referenceC, 0, 'f', 2));
    Pump();
}

// Moves the run on until it has to wait for an answer, the timer or the user. It does nothing when
// not running or with a request out, so it may be called from any event. The loop goes round again
// only after a closed port; the other branches return.
void CalibrationPanel::Pump() {
    if (state_ != State::Running || inFlight_ || points_.empty())
        return;
    BathCalibration& bath = *points_.back();
    for (;;) {
        // Passed on before the next step is asked for, so that a stop comes ahead of any new
        // request.
        if (stopAsked_)
            bath.Stop();
        const std::optional<BathStep> step = bath.Next(NowMs());
        if (!step) {
            if (bath.finished())
                PointEnded();
            return;
        }
        if (step->kind == BathStep::Kind::Wait) {
            const std::uint64_t now = NowMs();
            // Until 5000 at 4200 gives 800 ms. A time already reached gives 1, not 0, since a
            // timer of interval 0 never ticks. The cap keeps the value within int; a longer wait
            // is cut short there and Next is asked again.
            const std::uint64_t wait = step->untilMs > now ? step->untilMs - now : 1;
            window_.pace.setInterval(static_cast<int>(std::min<std::uint64_t>(wait, 1U << 30)));
            window_.pace.setEnabled(true);
            Changed.raise();
            return;
        }
        if (!window_.requests.portOpen()) {
            // Closed meanwhile: the request is not made.
            Outcome closed;
            closed.kind = Outcome::Kind::Cancelled;
            // The bath gets this outcome in place of an answer and the loop asks for what follows.
            // Returning here instead would leave neither a timer nor an answer to call Pump again.
            bath.Take(closed, NowMs());
            continue;
        }
        // Set before Submit: should the answer come from within that call, the continuation clears
        // the flag, and setting it afterwards would block Pump for good.
        inFlight_ = true;
        const std::uint64_t gen = generation_;
        window_.requests.Submit(
            step->request,
            [this, gen](const Outcome& o) {
                // Checked before anything else is touched, since points_.back() may by now be
                // another point than the one that asked.
                if (gen != generation_)
                    return;
                // Cleared before Pump is called, which would otherwise return at once.
                inFlight_ = false;
                points_.back()->Take(o, NowMs());
                Changed.raise();
                Pump();
            },
            step->timeoutMs);
        return;
    }
}

// Goes on to another set-point only if nothing was stopped, at least one module passed and points
// are left. With three set-points wanted, a first point where every module fails ends the run
// there, as no module would be left to check.
void CalibrationPanel::PointEnded() {
    const BathCalibration& bath = *points_.back();
    bool stopped = stopAsked_;
    bool anyPassed = false;
    for (std::size_t j = 0; j < bath.size(); ++j) {
        stopped = stopped || bath.calibration(j).result().failure == CalibrationFailure::Stopped;
        anyPassed = anyPassed || bath.calibration(j).result().end.passed();
    }
    if (!stopped && anyPassed && static_cast<int>(points_.size()) < setPoints_) {
        // The state changes before the signals, so a listener of ReferenceWanted may call
        // NextPoint directly: it accepts only this state, and nothing here runs on afterwards with
        // the old point.
        state_ = State::AwaitingReference;
        Say(QCoreApplication::translate("CalibrationPanel",
                                        "设定点 %1 已完成, 请输入设定点 %2 的参考值")
                .arg(points_.size())
                .arg(points_.size() + 1));
        ReferenceWanted.raise();
        return;
    }
    EndRun();
}

// A refusal for a scan or a closed port leaves the state as it is, so the same reference can be
// given again once the line is free.
bool CalibrationPanel::NextPoint(double referenceC) {
    if (state_ != State::AwaitingReference)
        return false;
    if (window_.requests.scanning()) {
        window_.dialogs.Show(
            Dialogs::Icon::Warning,
            QCoreApplication::translate("CalibrationPanel", "正在查找模块, 请先停止查找!"));
        return false;
    }
    if (!window_.requests.portOpen()) {
        window_.dialogs.Show(Dialogs::Icon::Warning,
                             QCoreApplication::translate("CalibrationPanel", "串口未打开!"));
        return false;
    }
    BeginPoint(referenceC);
    return true;
}

void CalibrationPanel::Stop() {
    // Between two points there is no step to break off; the run ends with the points it has.
    if (state_ == State::AwaitingReference) {
        EndRun();
        return;
    }
    if (state_ != State::Running)
        return;
    // With a request out this flag is all that is done here: its answer calls Pump, which passes
    // the stop on.
    stopAsked_ = true;
    // A wait ends now; a request on the line first has its outcome.
    if (!inFlight_) {
        // Pump runs now in place of the tick, so the tick must not come as well.
        window_.pace.setEnabled(false);
        Pump();
    }
}

void CalibrationPanel::EndRun() {
    state_ = State::Done;
    window_.pace.setEnabled(false);
    // The due date goes into a copy, so run_ keeps only what was entered. An interval of 0 or less
    // gives no date.
    RunConditions run = run_;
    if (intervalDays_ > 0)
        run.nextDue = wallClock_().date().addDays(intervalDays_);
    certificates_.clear();
    // The first point holds every station, in the order of stations_; later ones may hold fewer.
    // One certificate is made for each of its modules, so certificate i belongs to stations_[i],
    // which SaveAll relies on for its file names.
    const BathCalibration& first = *points_.front();
    int passed = 0;
    QStringList lost;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const BathModuleResult m = first.result(i);
        std::vector<BathModuleResult> later;
        // Starts at 1 because the first point is passed on its own as m; a module dropped on the
        // way simply has fewer later results.
        for (std::size_t k = 1; k < points_.size(); ++k) {
            for (std::size_t j = 0; j < points_[k]->size(); ++j) {
                if (points_[k]->result(j).station == m.station)
                    later.push_back(points_[k]->result(j));
            }
        }
        certificates_.push_back(MakeLaboratoryCertificate(m, lab_, run, later));
        passed += certificates_.back().passed ? 1 : 0;
    }
    for (const auto& point : points_) {
        for (std::size_t j = 0; j < point->size(); ++j) {
            if (!point->calibration(j).recordLost().isEmpty())
                lost << RecordLostText(point->calibration(j).recordLost());
        }
    }
    // Modules whose records were lost for the same reason give the same text, which is shown once.
    lost.removeDuplicates();
    QString text;
    if (first.size() == 1) {
        const CalibrationResult& r = first.calibration(0).result();
        text = EndMessage(r.end, QCoreApplication::translate("CalibrationPanel", "合格"),
                          QCoreApplication::translate("CalibrationPanel", "不合格: %1"),
                          FailureShown(r));
    } else {
        text = QCoreApplication::translate("CalibrationPanel", "%1 个模块中 %2 个合格")
                   .arg(first.size())
                   .arg(passed);
    }
    for (const QString& l : lost)
        text += QStringLiteral("; ") + l;
    Say(text);
    // Raised last: the state, the certificates and the status text are all in place for a listener
    // that saves or shows them.
    Finished.raise();
}

// Points are walked in the order they were run, so the last match is the latest; null if the
// station is in none. The worst verdict is found with std::max, so CalibrationVerdict must list
// its values from best to worst.
const Calibration* CalibrationPanel::Latest(std::size_t i, CalibrationVerdict* worst) const {
    const Calibration* latest = nullptr;
    if (worst != nullptr)
        *worst = CalibrationVerdict::Pass;
    for (const auto& point : points_) {
        for (std::size_t j = 0; j < point->size(); ++j) {
            if (point->calibration(j).settings().station != stations_.at(i))
                continue;
            latest = &point->calibration(j);
            if (worst != nullptr)
                *worst = std::max(*worst, point->result(j).verdict);
        }
    }
    return latest;
}

CalibrationPanel::Row CalibrationPanel::row(std::size_t i) const {
    Row row;
    row.station = stations_.at(i);
    CalibrationVerdict worst = CalibrationVerdict::Pass;
    const Calibration* latest = Latest(i, &worst);
    // Before the first point there is nothing but the station to show.
    if (latest == nullptr || points_.empty())
        return row;
    // The first point's calibration holds the adjustment; the latest the state.
    const Calibration* first = nullptr;
    for (std::size_t j = 0; j < points_.front()->size(); ++j) {
        if (points_.front()->calibration(j).settings().station == row.station)
            first = &points_.front()->calibration(j);
    }
    if (first == nullptr)
        return row;
    const CalibrationResult& r = latest->result();
    row.moduleId = ModuleIdText(SnapshotModuleId(first->result().before));
    row.asFound = Degrees(r.asFoundC, 2);
    // offsetNeeded is optional and is read only once an offset was written. It counts tenths of a
    // degree: 13 is shown as "+1.3" and -5 as "-0.5".
    if (first->result().offsetWritten)
        row.offset = Degrees(*first->result().offsetNeeded / 10.0, 1, true);
    row.asLeft = Degrees(r.asLeftC, 2);
    // Every point of a run is made with the same uncertainty inputs, so the first point's serve
    // for the latest calibration too.
    const UncertaintyInputs& u = points_.front()->uncertaintyInputs();
    const BathModuleResult judged = Judge(*latest, u);
    if (judged.uncertainty)
        row.uncertainty = Degrees(judged.uncertainty->expanded, 2);
    // A module still being worked on shows its phase and gets no verdict yet, even if it passed an
    // earlier point.
    if (!latest->finished()) {
        row.state = PhaseShown(latest->phase());
        return row;
    }
    row.state = PhaseShown(CalibrationPhase::Done);
    row.verdict = VerdictShown(worst);
    // A module that failed at an earlier point is not checked at the later ones: its reason stands.
    row.reason = FailureShown(r);
    // FailureShown has a text for a pass as well, which is no reason, so it is taken out again.
    if (r.end.passed())
        row.reason.clear();
    return row;
}

int CalibrationPanel::progress() const {
    if (points_.empty())
        return 0;
    if (state_ == State::Done)
        return 100;
    const BathCalibration& bath = *points_.back();
    int sum = 0;
    for (std::size_t j = 0; j < bath.size(); ++j)
        sum += bath.calibration(j).progress();
    // The mean over the point's modules; a point without modules counts as complete, which also
    // avoids a division by zero. With two set-points, the first done and the modules of the second
    // at 40 and 60, here is 50 and the whole (100 + 50) / 2 = 75.
    const int here = bath.size() == 0 ? 100 : sum / static_cast<int>(bath.size());
    return (static_cast<int>(points_.size() - 1) * 100 + here) / setPoints_;
}

QString CalibrationPanel::PhaseShown(CalibrationPhase p) {
    // Indexed by the value of CalibrationPhase, so the order and number of texts must match it; a
    // phase put in the middle without its text would shift all that follow.
    static const char* const kPhase[] = {
        QT_TRANSLATE_NOOP("CalibrationPanel", "读取模块设置"),
        QT_TRANSLATE_NOOP("CalibrationPanel", "校准前读数: 等待稳定"),
        QT_TRANSLATE_NOOP("CalibrationPanel", "写入偏移值"),
        QT_TRANSLATE_NOOP("CalibrationPanel", "等待模块更新"),
        QT_TRANSLATE_NOOP("CalibrationPanel", "校准后读数: 等待稳定"),
        QT_TRANSLATE_NOOP("CalibrationPanel", "读回设置"),
        QT_TRANSLATE_NOOP("CalibrationPanel", "完成")};
    return Tr(kPhase[static_cast<int>(p)]);
}

QString CalibrationPanel::VerdictShown(CalibrationVerdict v) {
    switch (v) {
        case CalibrationVerdict::Pass:
            return QCoreApplication::translate("CalibrationPanel", "合格");
        case CalibrationVerdict::ConditionalPass:
            return QCoreApplication::translate("CalibrationPanel", "合格 (不确定度内)");
        case CalibrationVerdict::Fail:
            return QCoreApplication::translate("CalibrationPanel", "不合格");
    }
    return QString();
}

// There is no default branch, so a compiler can warn of a new failure left without a text; a value
// outside the enum gives an empty one.
QString CalibrationPanel::FailureShown(const CalibrationResult& r) {
    switch (r.failure) {
        case CalibrationFailure::None:
            return QCoreApplication::translate("CalibrationPanel", "合格");
        case CalibrationFailure::Stopped:
            return QCoreApplication::translate("CalibrationPanel", "已停止");
        case CalibrationFailure::NoAnswer:
            return QCoreApplication::translate("CalibrationPanel", "通讯失败: %1").arg(r.detail);
        case CalibrationFailure::SensorError:
            return QCoreApplication::translate("CalibrationPanel", "传感器错误 (读数 -2048)");
        case CalibrationFailure::NeverStable:
            return QCoreApplication::translate("CalibrationPanel", "读数未能稳定");
        case CalibrationFailure::OffsetOutOfRange:
            // The offset is in tenths of a degree: 135 is shown as 13.5, beyond the 12.7 named in
            // the text.
            return QCoreApplication::translate(
                       "CalibrationPanel",
                       "所需偏移值 %1 °C 超出模块范围 (-12.8 … 12.7 °C), 未写入")
                .arg(r.offsetNeeded.value_or(0) / 10.0, 0, 'f', 1);
        case CalibrationFailure::WriteRefused:
            return QCoreApplication::translate("CalibrationPanel", "模块未接受偏移值");
        case CalibrationFailure::OffsetNotKept:
            return QCoreApplication::translate("CalibrationPanel", "读回的偏移值与写入的不同");
        case CalibrationFailure::OutOfTolerance:
            return QCoreApplication::translate("CalibrationPanel", "校准后读数超出允差");
    }
    return QString();
}

// Without such a certificate, without a PDF writer or after a cancelled file dialog it returns
// false and shows nothing; once writing was tried, ReportSave gets the outcome and the reason.
bool CalibrationPanel::SavePdf(FileDialogs& files, std::size_t i) {
    if (i >= certificates_.size() || !pdf_)
        return false;
    const QString path =
        files.SaveFileName(QCoreApplication::translate("CalibrationPanel", "保存证书"),
                           QStringLiteral("certificate.pdf"),
                           QCoreApplication::translate("CalibrationPanel", "PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return false;
    QString why;
    const bool ok = pdf_(certificates_[i], path, why);
    return ReportSave(window_.dialogs, ok,
                      QCoreApplication::translate("CalibrationPanel", "证书 PDF"), path, why);
}

bool CalibrationPanel::SaveCsv(FileDialogs& files, std::size_t i) {
    if (i >= certificates_.size())
        return false;
    const QString path =
        files.SaveFileName(QCoreApplication::translate("CalibrationPanel", "保存证书"),
                           QStringLiteral("certificate.csv"),
                           QCoreApplication::translate("CalibrationPanel", "CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    QString why;
    const bool ok = SaveCertificateCsv(certificates_[i], path, why);
    return ReportSave(window_.dialogs, ok,
                      QCoreApplication::translate("CalibrationPanel", "证书 CSV"), path, why);
}

bool CalibrationPanel::SaveAll(FileDialogs& files) {
    if (certificates_.empty())
        return false;
    const auto name = [this](std::size_t i, const char* ext) {
        return QStringLiteral("station-%1.%2").arg(stations_.at(i)).arg(QLatin1String(ext));
    };
    // The dialog asks for a file, but only its folder is used and the typed name is dropped. The
    // folder is kept, so later calls do not ask again.
    if (folder_.isEmpty()) {
        const QString path = files.SaveFileName(
            QCoreApplication::translate("CalibrationPanel", "保存全部证书 (选择文件夹)"),
            name(0, "pdf"), QCoreApplication::translate("CalibrationPanel", "PDF 文件 (*.pdf)"));
        if (path.isEmpty())
            return false;
        folder_ = QFileInfo(path).absolutePath();
    }
    const QDir dir(folder_);
    QString why;
    for (std::size_t i = 0; i < certificates_.size(); ++i) {
        for (const char* ext : {"pdf", "csv"}) {
            const QString path = dir.filePath(name(i, ext));
            const bool ok = QLatin1String(ext) == QLatin1String("pdf")
                                ? (pdf_ && pdf_(certificates_[i], path, why))
                                : SaveCertificateCsv(certificates_[i], path, why);
            // The first file that fails ends the saving and is reported by its path; those written
            // before it stay in the folder.
            if (!ok)
                return ReportSave(
                    window_.dialogs, false, QCoreApplication::translate("CalibrationPanel", "证书"),
                    path, pdf_ ? why : QCoreApplication::translate("CalibrationPanel", "无 PDF"));
        }
    }
    return ReportSave(window_.dialogs, true,
                      QCoreApplication::translate("CalibrationPanel", "%1 份证书 (PDF, CSV)")
                          .arg(certificates_.size()),
                      folder_);
}

}  // namespace tqm
