/*
 * Saves the module's settings to a profile file, compares them with such a file, or writes a
 * file's settings to the module. Save, Compare and Load share busy_, which refuses a second
 * operation while one runs; each takes the station and a path first, then reads the module through
 * ReadAll. Load goes on to Apply, which writes the registers that differ and reads everything
 * back. Run and Step send the requests one at a time, each from the reply handler of the one
 * before, so state that must outlive a call is held in shared pointers or lambda captures. Finish
 * frees the panel and shows the result.
 */
#include "window/profile_panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>

#include "module/registers.h"
#include "module/value_text.h"
#include "records/iso_time.h"
#include "window/control_names.h"
#include "window/dialogs.h"
#include "window/end_message.h"
#include "window/file_dialogs.h"
#include "window/form_state.h"
#include "window/request_cycle.h"
#include "window/setting_write_record.h"

namespace tqm {

namespace {

// The context here must stay the same as in the QT_TRANSLATE_NOOP marks around the arguments;
// under another context Qt finds no translation and returns the source text.
QString Tr(const char* text) {
    return QCoreApplication::translate("ProfilePanel", text);
}

// The reads that bring in every setting and the id: runs of registers the module has, none of
// one or five registers (the shapes of the module's own frames), but the id's.
struct Block {
    std::uint16_t start;
    std::uint16_t count;
};
// ReadAll matches the i-th outcome to the i-th block, so requests are built in this order. The
// blocks bring in 4 + 4 + 4 + 1 = 13 registers, and a register that Save or Apply looks up with
// at() must lie in one of them.
constexpr Block kSettingBlocks[] = {
    {reg::kAddress, 4},    // station address, update time, baud rate, offset
    {reg::kLedSwitch, 4},  // LED switch, LED mode, stop bits, parity
    {reg::kAutoSend, 4},   // auto-send, interval, protocol, sensor type
    {reg::kRandomId, 1},
};

const QString kProfileFilter = QStringLiteral("*.json");

QString Name(const RegisterInfo& reg) {
    return QLatin1String(reg.name);
}

using Values = std::vector<std::pair<const RegisterInfo*, std::uint16_t>>;

// Pairs each setting of the profile with its value in `values`, in the profile's order. A register
// that `values` lacks is left out rather than given a made-up value.
Values SettingsOf(const Profile& profile, const RegisterValues& values) {
    Values v;
    for (const ProfileSetting& s : profile.settings) {
        const auto it = values.find(s.reg->address);
        if (it != values.end())
            v.emplace_back(s.reg, it->second);
    }
    return v;
}

}  // namespace

ProfilePanel::ProfilePanel(FormState& form, RequestCycle& requests, Dialogs& dialogs,
                           FileDialogs& files)
    : form_(form), requests_(requests), dialogs_(dialogs), files_(files) {}

// A reply handler still held by the request cycle sees the flag false, or the pointer expired, and
// leaves the destroyed panel alone.
ProfilePanel::~ProfilePanel() {
    *alive_ = false;
}

// Looked up at each call, so the text follows the translator installed at that moment.
QString ProfilePanel::SaveText() {
    return Tr(QT_TRANSLATE_NOOP("ProfilePanel", "保存配置…"));
}
QString ProfilePanel::LoadText() {
    return Tr(QT_TRANSLATE_NOOP("ProfilePanel", "载入配置…"));
}
QString ProfilePanel::CompareText() {
    return Tr(QT_TRANSLATE_NOOP("ProfilePanel", "比较"));
}

// Calls `done` with one outcome per request, or with the outcomes up to and including the first
// failed one. An empty list calls it at once with no outcomes. When the request cycle refuses a
// request, `done` is not called. The arguments move to shared storage because the handlers need
// them after this call has returned.
void ProfilePanel::Run(std::vector<Request> requests, std::function<void(const Outcomes&)> done) {
    Step(std::make_shared<std::vector<Request>>(std::move(requests)), std::make_shared<Outcomes>(),
         std::make_shared<std::function<void(const Outcomes&)>>(std::move(done)));
}

// The number of outcomes so far is also the index of the next request: with two outcomes stored,
// requests[2] is sent. Each good reply adds one and steps again until both sizes are equal.
void ProfilePanel::Step(const std::shared_ptr<std::vector<Request>>& requests,
                        const std::shared_ptr<Outcomes>& outcomes,
                        const std::shared_ptr<std::function<void(const Outcomes&)>>& done) {
    if (outcomes->size() == requests->size()) {
        (*done)(*outcomes);
        return;
    }
    // Held weakly, so that a waiting handler does not itself keep the flag alive.
    const std::weak_ptr<bool> alive = alive_;
    const bool sent = requests_.Send((*requests)[outcomes->size()],
                                     [this, alive, requests, outcomes, done](const Outcome& o) {
                                         // Checked before anything else, because `done` holds the
                                         // panel's pointer as well.
                                         const auto still = alive.lock();
                                         if (!still || !*still)
                                             return;
                                         outcomes->push_back(o);
                                         // Nothing more once one failed: the operation ends with
                                         // it.
                                         if (!o.ok()) {
                                             (*done)(*outcomes);
                                             return;
                                         }
                                         Step(requests, outcomes, done);
                                     });
    if (!sent)
        busy_ = false;  // the port is closed; the cycle has said so
}

// On success `done` gets the values of every block by register address; on failure it gets an
// empty map and the reason, so callers must test the end before they look anything up.
void ProfilePanel::ReadAll(
    std::uint8_t station,
    const std::function<void(const RegisterValues&, const OperationEnd&)>& done) {
    std::vector<Request> reads;
    for (const Block& b : kSettingBlocks)
        reads.push_back(ReadRequest(station, b.start, b.count));
    Run(std::move(reads), [done](const Outcomes& outcomes) {
        RegisterValues values;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const Block& b = kSettingBlocks[i];
            // A good outcome with the wrong number of values counts as a failure too, since the
            // loop below indexes b.count values. The block is named in the message by its first
            // register.
            if (!outcomes[i].ok() || outcomes[i].values.size() != b.count) {
                done({}, OperationEnd::Failing(outcomes[i], Name(RegisterAt(b.start))));
                return;
            }
            // A block of 4 fills the addresses from start to start + 3.
            for (std::uint16_t k = 0; k < b.count; ++k)
                values[static_cast<std::uint16_t>(b.start + k)] = outcomes[i].values[k];
        }
        done(values, OperationEnd::Pass());
    });
}

void ProfilePanel::ReadFailed(const OperationEnd& end) {
    Finish(false, EndMessage(end, QString(),
                             Tr(QT_TRANSLATE_NOOP("ProfilePanel", "读取配置失败: %1")), end.why));
}

// Reads the address box; 0 to kMaxAddress is accepted, both ends included. Empty or non-numeric
// text fails toInt and gets the same warning as a number out of range. The check makes the
// narrowing to eight bits below lossless.
std::optional<std::uint8_t> ProfilePanel::Station() {
    bool ok = false;
    const int station = form_.text(names::kSlaveaddr).trimmed().toInt(&ok);
    if (!ok || station < 0 || station > kMaxAddress) {
        dialogs_.Show(Dialogs::Icon::Warning,
                      Tr(QT_TRANSLATE_NOOP("ProfilePanel", "请输入有效数字!")));
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(station);
}

// Nullopt means there is nothing to go on with: a cancelled dialog says nothing, while an
// unreadable or refused file has already been reported. Callers just return, and busy_ is not set
// yet.
std::optional<Profile> ProfilePanel::OpenProfile(const QString& title) {
    const QString path =
        files_.OpenFileName(title, QString(),
                            Tr(QT_TRANSLATE_NOOP("ProfilePanel", "配置文件")) +
                                QStringLiteral(" (") + kProfileFilter + QLatin1Char(')'));
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        dialogs_.Show(
            Dialogs::Icon::Warning,
            Tr(QT_TRANSLATE_NOOP("ProfilePanel", "无法读取配置文件: %1")).arg(f.errorString()));
        return std::nullopt;
    }
    // At most 1048576 bytes are read, so picking a huge file by mistake cannot fill the memory;
    // whatever lies beyond that is not passed to ReadProfile.
    constexpr qint64 kMaxProfileBytes = 1 << 20;
    const ProfileRead r = ReadProfile(f.read(kMaxProfileBytes));
    if (!r.profile) {
        dialogs_.Show(Dialogs::Icon::Warning,
                      Tr(QT_TRANSLATE_NOOP("ProfilePanel", "配置文件有误:")) + QLatin1Char('\n') +
                          r.refusals.join(QLatin1Char('\n')));
        return std::nullopt;
    }
    return r.profile;
}

// busy_ is cleared before the message is shown, so the panel already accepts a new operation while
// the dialog is up.
void ProfilePanel::Finish(bool ok, const QString& text) {
    busy_ = false;
    dialogs_.Show(ok ? Dialogs::Icon::Information : Dialogs::Icon::Warning, text);
}

void ProfilePanel::Save() {
    if (busy_)
        return;
    const std::optional<std::uint8_t> station = Station();
    if (!station)
        return;
    const QString path = files_.SaveFileName(
        Tr(QT_TRANSLATE_NOOP("ProfilePanel", "保存配置")), QStringLiteral("tqm8lk-profile.json"),
        Tr(QT_TRANSLATE_NOOP("ProfilePanel", "配置文件")) + QStringLiteral(" (") + kProfileFilter +
            QLatin1Char(')'));
    if (path.isEmpty())
        return;
    // Set only after the last early return, so a bad address or a cancelled dialog needs no reset.
    busy_ = true;
    ReadAll(*station, [this, path](const RegisterValues& values, const OperationEnd& read) {
        if (!read.passed()) {
            ReadFailed(read);
            return;
        }
        Profile p;
        // at() throws on a missing address; a passed read has filled all blocks, so a register
        // added to ProfileRegisters() needs a block that covers it.
        for (const RegisterInfo* reg : ProfileRegisters())
            p.Set(*reg, values.at(reg->address));
        p.source.insert(QStringLiteral("id"), static_cast<int>(values.at(reg::kRandomId)));
        p.source.insert(QStringLiteral("port"), form_.text(names::kComboPort));
        p.source.insert(QStringLiteral("read"), IsoTime(now_()));
        const QByteArray text = ProfileText(p);
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed save leaves an existing profile as it was.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
            Finish(
                false,
                Tr(QT_TRANSLATE_NOOP("ProfilePanel", "无法保存配置: %1")).arg(out.errorString()));
            return;
        }
        Finish(true, Tr(QT_TRANSLATE_NOOP("ProfilePanel", "配置已保存: %1")).arg(path));
    });
}

void ProfilePanel::Compare() {
    if (busy_)
        return;
    const std::optional<std::uint8_t> station = Station();
    if (!station)
        return;
    const std::optional<Profile> profile = OpenProfile(CompareText());
    if (!profile)
        return;
    busy_ = true;
    ReadAll(*station, [this, profile](const RegisterValues& values, const OperationEnd& read) {
        if (!read.passed()) {
            ReadFailed(read);
            return;
        }
        // The module is only read here. Any difference ends the operation with the warning icon,
        // though the reading itself succeeded.
        const std::vector<Difference> d = Differences(*profile, values);
        if (d.empty()) {
            Finish(true, Tr(QT_TRANSLATE_NOOP("ProfilePanel", "模块与配置一致 (%1 项)"))
                             .arg(profile->settings.size()));
            return;
        }
        QStringList lines;
        for (const Difference& x : d)
            lines << Tr(QT_TRANSLATE_NOOP("ProfilePanel", "%1: 模块 %2, 配置 %3"))
                         .arg(Name(*x.reg), FormatValueWithUnit(*x.reg, x.module),
                              FormatValueWithUnit(*x.reg, x.profile));
        Finish(false, Tr(QT_TRANSLATE_NOOP("ProfilePanel", "模块与配置不同:")) + QLatin1Char('\n') +
                          lines.join(QLatin1Char('\n')));
    });
}

void ProfilePanel::Load() {
    if (busy_)
        return;
    const std::optional<std::uint8_t> station = Station();
    if (!station)
        return;
    const std::optional<Profile> profile =
        OpenProfile(Tr(QT_TRANSLATE_NOOP("ProfilePanel", "载入配置")));
    if (!profile)
        return;
    busy_ = true;
    const std::uint8_t at = *station;
    // The values read here serve twice: they decide which registers need a write, and they become
    // the record's state before the change.
    ReadAll(at, [this, profile, at](const RegisterValues& before, const OperationEnd& read) {
        if (!read.passed()) {
            ReadFailed(read);
            return;
        }
        Apply(*profile, at, before);
    });
}

// Writes only the registers whose value differs from `before`, then reads all blocks back and
// checks them against the profile. `before` must come from a passed ReadAll, as its registers are
// looked up with at(). Writes made before a failure are not taken back.
void ProfilePanel::Apply(const Profile& profile, std::uint8_t station,
                         const RegisterValues& before) {
    // Shared, because the handlers go on filling it after Apply has returned.
    auto record = std::make_shared<OperationRecord>();
    record->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record->kind = OperationKind::ProfileApply;
    record->port = form_.text(names::kComboPort);
    record->started = now_();
    record->moduleId = before.at(reg::kRandomId);
    for (const std::uint16_t r :
         {reg::kAddress, reg::kBaud, reg::kParity, reg::kStopBits, reg::kSensorType})
        record->identity.insert(Name(RegisterAt(r)), ValueJson(RegisterAt(r), before.at(r)));
    record->settingsBefore = SettingsJson(SettingsOf(profile, before));

    // The station address last: the module answers from the new one at once.
    std::vector<Difference> writes = Differences(profile, before);
    // Moves the address write to the end and keeps the others in order: address, baud, offset
    // becomes baud, offset, address. Every request is built for the old station, so one sent after
    // the address change would no longer reach the module.
    std::stable_partition(writes.begin(), writes.end(),
                          [](const Difference& d) { return d.reg->address != reg::kAddress; });
    // The station for the read-back. With station 1 and a profile address of 5, the writes go to 1
    // and the read-back to 5. With 0 in the address box it stays 0, whatever address is written.
    std::uint8_t after = station;
    std::vector<Request> requests;
    QStringList atRestart;
    for (const Difference& d : writes) {
        requests.push_back(WriteRequest(station, d.reg->address, d.profile));
        if (d.reg->address == reg::kAddress && station != 0)
            after = static_cast<std::uint8_t>(d.profile);
        if (d.reg->effect == Effect::AtRestart)
            atRestart << Name(*d.reg);
    }
    // The common end of a passed and a failed apply: completes the record, hands it to the sink if
    // there is one, then calls Finish. A non-empty answer from the sink means the record was lost;
    // it is added to the text and turns even a passed apply into a warning.
    const auto end = [this, record](const OperationEnd& e, const QString& passedText) {
        record->ended = now_();
        record->passed = e.passed();
        record->reason = e.why;
        const QString text = EndMessage(
            e, passedText, Tr(QT_TRANSLATE_NOOP("ProfilePanel", "配置写入失败: %1")), e.why);
        const QString lost = records_ != nullptr ? records_->Record(*record) : QString();
        if (!lost.isEmpty()) {
            Finish(false, text + QStringLiteral("\r\n") + RecordLostText(lost));
            return;
        }
        Finish(e.passed(), text);
    };
    const auto fail = [end](const OperationEnd& e) { end(e, QString()); };
    const std::size_t written = writes.size();
    Run(std::move(requests), [this, profile, writes, after, atRestart, written, record, end,
                              fail](const Outcomes& outcomes) {
        // Run stops at the first failure, so the last outcome belongs to the failed write: if the
        // second of three fails, there are two outcomes and writes[1] is named. With nothing to
        // write, both sizes are 0 and the read-back follows directly.
        if (outcomes.size() != written || (!outcomes.empty() && !outcomes.back().ok())) {
            const Difference& d = writes[outcomes.size() - 1];
            fail(OperationEnd::Failing(outcomes.back(), Name(*d.reg) + QStringLiteral(": write")));
            return;
        }
        ReadAll(after, [profile, atRestart, written, record, end, fail](const RegisterValues& back,
                                                                        const OperationEnd& read) {
            if (!read.passed()) {
                // Keeps the kind of the failed read and marks the reason, so the record tells a
                // failed read-back from a failed write.
                fail({read.kind, QStringLiteral("read back: %1").arg(read.why)});
                return;
            }
            // Stored before the comparison, so the record shows what the module really held even
            // when the read-back does not match.
            record->settingsAfter = SettingsJson(SettingsOf(profile, back));
            const QString fault = ReadBackFault(profile, back);
            if (!fault.isEmpty()) {
                fail(OperationEnd::Fail(fault));
                return;
            }
            QString text =
                Tr(QT_TRANSLATE_NOOP("ProfilePanel", "配置已写入 (%1 项改变)")).arg(written);
            if (!atRestart.isEmpty())
                text += QLatin1Char('\n') + Tr(QT_TRANSLATE_NOOP("ProfilePanel", "重启后生效: %1"))
                                                .arg(atRestart.join(QStringLiteral(", ")));
            end(OperationEnd::Pass(), text);
        });
    });
}

}  // namespace tqm
