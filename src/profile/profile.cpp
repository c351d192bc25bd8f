// The profile file: reading it (every refusal named) and writing it.

#include "profile/profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "module/value_text.h"

namespace tqm {

namespace {

// ReadProfile accepts these four keys at the top level of a profile and refuses every other one by
// name.
const QLatin1String kFormatKey("format");
const QLatin1String kVersionKey("version");
const QLatin1String kSourceKey("source");
const QLatin1String kSettingsKey("settings");

// A register's position in the map: the order settings are kept and written in files.
std::size_t MapIndex(const RegisterInfo& reg) {
    // The subtraction holds only for a reference into the register map's own storage; a copied
    // RegisterInfo would give a meaningless index.
    return static_cast<std::size_t>(&reg - RegisterMap().data());
}

// The value as the text ParseValue reads: a JSON number in the unit shown, or a list entry.
std::optional<QString> ValueText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    // Fifteen significant digits hide the binary rounding of a double: 21.7 becomes "21.7", where
    // seventeen digits would give "21.699999999999999" and a text ParseValue has to cope with.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    // A boolean, null, array or object ends here, and ReadProfile turns the empty result into a
    // refusal.
    return std::nullopt;
}

}  // namespace

// Compares pointers, not names or addresses, so `reg` has to be the map's own entry; an equal copy
// is not found. The returned pointer is into `settings` and may dangle after a later Set.
const ProfileSetting* Profile::Find(const RegisterInfo& reg) const {
    for (const ProfileSetting& s : settings) {
        if (s.reg == &reg)
            return &s;
    }
    return nullptr;
}

void Profile::Set(const RegisterInfo& reg, std::uint16_t value) {
    for (ProfileSetting& s : settings) {
        if (s.reg == &reg) {
            // A replaced value keeps its place, since the order depends on the register alone and
            // no sort is needed.
            s.value = value;
            return;
        }
    }
    settings.push_back({&reg, value});
    std::stable_sort(settings.begin(), settings.end(),
                     [](const ProfileSetting& a, const ProfileSetting& b) {
                         return MapIndex(*a.reg) < MapIndex(*b.reg);
                     });
}

QJsonValue SettingJson(const RegisterInfo& reg, std::uint16_t raw) {
    switch (reg.conversion) {
        case Conversion::Tenths:
            // The raw word is taken as signed before scaling: 0xFFCE is -50 and gives -5.0, where
            // the unsigned reading would give 6548.6.
            return static_cast<std::int16_t>(raw) / 10.0;
        case Conversion::List:
            // A value past the end of the list, or one whose entry is blank, has no name to write
            // and takes FormatValue's text instead. The size test must come first, as it guards
            // the index.
            if (raw < reg.entries.size() && reg.entries[raw][0] != '\0')
                return QLatin1String(reg.entries[raw]);
            return FormatValue(reg, raw);
        case Conversion::Whole:
        case Conversion::Code:
            break;
    }
    return static_cast<int>(raw);
}

ProfileRead ReadProfile(const QByteArray& text) {
    ProfileRead r;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        r.refusals << QStringLiteral("not JSON: %1 at character %2")
                          .arg(error.errorString())
                          .arg(error.offset);
        // Without a JSON object there is nothing more to examine, so these first two checks return
        // at once. The later ones add to `refusals` and go on, which lets one reading name several
        // faults.
        return r;
    }
    if (!doc.isObject()) {
        r.refusals << QStringLiteral("not a profile: the text is no JSON object");
        return r;
    }
    const QJsonObject top = doc.object();
    // Comparing whole JSON values makes a missing or non-text "format" fail as well as a wrong
    // one.
    if (top.value(kFormatKey) != QJsonValue(QLatin1String(kProfileFormat)))
        r.refusals << QStringLiteral("not a profile: \"format\" is not \"%1\"")
                          .arg(QLatin1String(kProfileFormat));
    const QJsonValue version = top.value(kVersionKey);
    // The comparison is made on the double, so 1.5 is refused and not cut down to 1.
    if (!version.isDouble() || version.toDouble() != kProfileVersion)
        r.refusals
            << QStringLiteral("\"version\": this tool reads version %1").arg(kProfileVersion);
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QString key = it.key();
        if (key != kFormatKey && key != kVersionKey && key != kSourceKey && key != kSettingsKey)
            r.refusals << QStringLiteral("unknown member \"%1\"").arg(key.left(40));
    }
    if (top.contains(kSourceKey) && !top.value(kSourceKey).isObject())
        r.refusals << QStringLiteral("\"source\" is not an object");
    const QJsonValue settings = top.value(kSettingsKey);
    if (!settings.isObject())
        r.refusals << QStringLiteral("\"settings\" is missing or not an object");
    Profile p;
    p.source = top.value(kSourceKey).toObject();
    // A missing or wrongly typed "settings" gives an empty object here: the loop does nothing and
    // the refusal above stands.
    const QJsonObject values = settings.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const RegisterInfo* reg = FindRegister(it.key());
        if (reg == nullptr || !reg->IsValue()) {
            r.refusals << QStringLiteral("%1: unknown register").arg(it.key().left(40));
            continue;
        }
        // The keys of a QJsonObject are unique, so this is reached when two different keys lead
        // FindRegister to the same register.
        if (p.Find(*reg) != nullptr) {
            r.refusals << QStringLiteral("%1: given twice").arg(QLatin1String(reg->name));
            continue;
        }
        const std::optional<QString> valueText = ValueText(it.value());
        if (!valueText) {
            r.refusals
                << QStringLiteral("%1: not a number or a text").arg(QLatin1String(reg->name));
            continue;
        }
        // Read-only registers, values that are no value of the register and values the module
        // does not take are refused here in the words the command line uses.
        const ParsedValue v = ParseValue(*reg, *valueText);
        if (!v.value) {
            r.refusals << v.refusal;
            continue;
        }
        p.Set(*reg, *v.value);
    }
    // One refusal anywhere withholds the whole profile, including the settings that were accepted.
    if (r.refusals.isEmpty())
        r.profile = p;
    return r;
}

QByteArray ProfileText(const Profile& profile) {
    QJsonObject settings;
    // QJsonObject keeps its members sorted by key, so the text lists the settings by name whatever
    // order they are inserted in.
    for (const ProfileSetting& s : profile.settings)
        settings.insert(QLatin1String(s.reg->name), SettingJson(*s.reg, s.value));
    QJsonObject top{{kFormatKey, QLatin1String(kProfileFormat)},
                    {kVersionKey, kProfileVersion},
                    {kSettingsKey, settings}};
    // ReadProfile accepts a profile with no "source", so an empty one is left out.
    if (!profile.source.isEmpty())
        top.insert(kSourceKey, profile.source);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

}  // namespace tqm
