// Dump, diff and apply of a profile over ModuleAccess: each request to its end, in the order the
// module needs them.

#include "profile/profile_engine.h"

#include <QUuid>
#include <algorithm>

#include "module/registers.h"
#include "module/value_text.h"

namespace tqm {

namespace {

QString Name(const RegisterInfo& reg) {
    return QLatin1String(reg.name);
}

// Keeps the order of `settings`, because callers match outcome i of ReadValues to setting i.
std::vector<std::uint16_t> Addresses(const Profile& profile) {
    std::vector<std::uint16_t> a;
    a.reserve(profile.settings.size());
    for (const ProfileSetting& s : profile.settings)
        a.push_back(s.reg->address);
    return a;
}

// The registers that say who the module is and how it is reached, as records keep them.
const std::uint16_t kIdentity[] = {reg::kRandomId, reg::kAddress,  reg::kBaud,
                                   reg::kParity,   reg::kStopBits, reg::kSensorType};

// Writes in this order: the station address last, since the module answers from it at once.
std::vector<Difference> WriteOrder(std::vector<Difference> d) {
    // The partition is stable, so the other registers keep their order: address, baud, parity
    // becomes baud, parity, address. Written earlier, the address would change where the remaining
    // writes have to go.
    std::stable_partition(d.begin(), d.end(),
                          [](const Difference& x) { return x.reg->address != reg::kAddress; });
    return d;
}

}  // namespace

std::vector<const RegisterInfo*> ProfileRegisters() {
    std::vector<const RegisterInfo*> regs;
    for (const RegisterInfo& r : RegisterMap()) {
        // Read-only registers are left out so that a dumped profile holds nothing ReadProfile
        // would refuse as not writable.
        if (r.IsValue() && !r.readOnly)
            regs.push_back(&r);
    }
    return regs;
}

ModuleIdentity ReadModuleIdentity(ModuleAccess& module) {
    const std::vector<std::uint16_t> regs(std::begin(kIdentity), std::end(kIdentity));
    const std::vector<Outcome> read = module.ReadValues(regs);
    ModuleIdentity id;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const RegisterInfo& reg = RegisterAt(regs[i]);
        if (!read[i].ok()) {
            if (id.end.passed())
                id.end = OperationEnd::Failing(read[i], Name(reg));
            continue;
        }
        if (regs[i] == reg::kRandomId) {
            id.id = read[i].value;
        } else {
            id.line.insert(Name(reg), ValueJson(reg, read[i].value));
        }
    }
    return id;
}

QJsonObject SettingsJson(const std::vector<std::pair<const RegisterInfo*, std::uint16_t>>& values) {
    QJsonObject o;
    for (const auto& [reg, raw] : values)
        o.insert(Name(*reg), ValueJson(*reg, raw));
    return o;
}

QString Difference::Text() const {
    return QStringLiteral("%1: module %2, profile %3")
        .arg(Name(*reg), FormatValueWithUnit(*reg, module), FormatValueWithUnit(*reg, profile));
}

std::vector<Difference> Differences(const Profile& profile, const RegisterValues& values) {
    std::vector<Difference> d;
    for (const ProfileSetting& s : profile.settings) {
        const auto it = values.find(s.reg->address);
        // A register missing from `values` counts as no difference, so an empty result proves a
        // match only when every setting was read. DiffModule makes sure of that before it calls.
        if (it != values.end() && it->second != s.value)
            d.push_back({s.reg, it->second, s.value});
    }
    return d;
}

// Checks in the profile's order and returns at the first fault, so later ones are not reported. An
// empty profile gives an empty text, which means no fault.
QString ReadBackFault(const Profile& profile, const RegisterValues& back) {
    for (const ProfileSetting& s : profile.settings) {
        const auto it = back.find(s.reg->address);
        if (it == back.end())
            return QStringLiteral("%1: not read back").arg(Name(*s.reg));
        if (it->second != s.value)
            return QStringLiteral("%1: wrote %2, read back %3")
                .arg(Name(*s.reg), FormatValueWithUnit(*s.reg, s.value),
                     FormatValueWithUnit(*s.reg, it->second));
    }
    return QString();
}

DumpResult DumpModule(ModuleAccess& module) {
    DumpResult r;
    const std::vector<const RegisterInfo*> regs = ProfileRegisters();
    std::vector<std::uint16_t> addresses;
    addresses.reserve(regs.size() + 1);
    for (const RegisterInfo* reg : regs)
        addresses.push_back(reg->address);
    addresses.push_back(reg::kRandomId);
    const std::vector<Outcome> read = module.ReadValues(addresses);
    Profile p;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (!read[i].ok()) {
            r.end = OperationEnd::Failing(read[i], Name(*regs[i]));
            return r;
        }
        p.Set(*regs[i], read[i].value);
    }
    if (read.back().ok())
        p.source.insert(QStringLiteral("id"), static_cast<int>(read.back().value));
    r.profile = p;
    r.end = OperationEnd::Pass();
    return r;
}

DiffResult DiffModule(ModuleAccess& module, const Profile& profile) {
    DiffResult r;
    const std::vector<Outcome> read = module.ReadValues(Addresses(profile));
    RegisterValues values;
    for (std::size_t i = 0; i < profile.settings.size(); ++i) {
        const ProfileSetting& s = profile.settings[i];
        if (!read[i].ok()) {
            r.end = OperationEnd::Failing(read[i], Name(*s.reg));
            return r;
        }
        r.read.emplace_back(s.reg, read[i].value);
        values[s.reg->address] = read[i].value;
    }
    r.differences = Differences(profile, values);
    r.end = OperationEnd::Pass();
    return r;
}

ApplyResult ApplyProfile(ModuleAccess& module, const Profile& profile, const ApplyContext& ctx,
                         RecordSink& sink) {
    OperationRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.kind = OperationKind::ProfileApply;
    record.port = ctx.port;
    record.station = ctx.station;
    record.operatorName = ctx.operatorName;
    record.started = ctx.now();
    ApplyResult r;
    const auto finish = [&](const OperationEnd& end) {
        r.end = end;
        record.passed = end.passed();
        record.reason = end.why;
        record.ended = ctx.now();
        sink.Record(record);
        return r;
    };

    const ModuleIdentity identity = ReadModuleIdentity(module);
    record.moduleId = identity.id;
    record.identity = identity.line;
    const DiffResult before = DiffModule(module, profile);
    record.settingsBefore = SettingsJson(before.read);
    if (!before.end.passed())
        return finish({before.end.kind, QStringLiteral("read: %1").arg(before.end.why)});

    for (const Difference& d : WriteOrder(before.differences)) {
        const Outcome w = module.Write(d.reg->address, d.profile);
        if (!w.ok())
            return finish(OperationEnd::Failing(w, Name(*d.reg) + QStringLiteral(": write")));
        if (d.reg->address == reg::kAddress && module.station() != 0)
            module.setStation(static_cast<std::uint8_t>(d.profile));
        r.written.push_back(d);
        if (d.reg->effect == Effect::AtRestart)
            r.needRestart.push_back(d.reg);
    }

    // Every setting of the profile read back, even after a first difference, so the record
    // shows them all.
    const std::vector<Outcome> back = module.ReadValues(Addresses(profile));
    std::vector<std::pair<const RegisterInfo*, std::uint16_t>> after;
    OperationEnd end = OperationEnd::Pass();
    for (std::size_t i = 0; i < profile.settings.size(); ++i) {
        const ProfileSetting& s = profile.settings[i];
        if (back[i].ok())
            after.emplace_back(s.reg, back[i].value);
        if (!end.passed())
            continue;
        if (!back[i].ok()) {
            end = OperationEnd::Failing(back[i], Name(*s.reg) + QStringLiteral(": read back"));
        } else if (back[i].value != s.value) {
            end = OperationEnd::Fail(QStringLiteral("%1: wrote %2, read back %3")
                                         .arg(Name(*s.reg), FormatValueWithUnit(*s.reg, s.value),
                                              FormatValueWithUnit(*s.reg, back[i].value)));
        }
    }
    record.settingsAfter = SettingsJson(after);
    r.readBack = after;
    return finish(end);
}

}  // namespace tqm
