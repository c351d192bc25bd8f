#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "module/register_map.h"

namespace tqm {

// One setting of a profile: a writable register and the register value it holds.
struct ProfileSetting {
    const RegisterInfo* reg = nullptr;
    std::uint16_t value = 0;
    bool operator==(const ProfileSetting& o) const { return reg == o.reg && value == o.value; }
};

// A module's configuration as a file keeps it (docs/profiles.md): the writable settings, in the
// register map's order, and what was known of the module it was read from (its id, the port,
// when), which is shown but never written.
struct Profile {
    std::vector<ProfileSetting> settings;
    QJsonObject source;

    const ProfileSetting* Find(const RegisterInfo& reg) const;
    // Sets (or replaces) one setting, keeping the map's order.
    void Set(const RegisterInfo& reg, std::uint16_t value);
};

// The name the file's "format" member carries, and the version this code reads and writes.
inline constexpr const char* kProfileFormat = "tqm8lk-profile";
inline constexpr int kProfileVersion = 1;

struct ProfileRead {
    std::optional<Profile> profile;
    // Every reason the text is not a profile, one per line; empty when `profile` is set.
    QStringList refusals;
};

// Reads a profile's text. All or nothing: a text that is not JSON, has another format or a
// newer version, an unknown member, an unknown or read-only register, a value that is not one
// of the register, or a value the module does not take, is refused with every reason found.
ProfileRead ReadProfile(const QByteArray& text);
// The profile's text: indented JSON, values as `read --json` gives them (numbers in the unit
// shown, list entries by name).
QByteArray ProfileText(const Profile& profile);

// A register value in the form a profile and `read --json` hold it.
QJsonValue SettingJson(const RegisterInfo& reg, std::uint16_t raw);

}  // namespace tqm
