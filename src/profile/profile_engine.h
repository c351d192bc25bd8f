#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "exchange/operation_end.h"
#include "profile/module_access.h"
#include "profile/profile.h"
#include "records/operation_record.h"

namespace tqm {

// Every writable register of the module: what a dump reads into a profile.
std::vector<const RegisterInfo*> ProfileRegisters();

struct DumpResult {
    std::optional<Profile> profile;  // set when every setting was read
    // Passed with the profile; else the first register that could not be read, and why.
    OperationEnd end;
};
// Reads the module's whole configuration; the profile's source holds its id.
DumpResult DumpModule(ModuleAccess& module);

// A setting of the profile that the module does not hold.
struct Difference {
    const RegisterInfo* reg = nullptr;
    std::uint16_t module = 0;
    std::uint16_t profile = 0;
    // "baud-rate: module 9600 baud, profile 19200 baud": in the units the user reads.
    QString Text() const;
};

struct DiffResult {
    // Passed when every setting of the profile was read; else the register and why.
    OperationEnd end;
    std::vector<Difference> differences;
    // The module's values of the profile's registers, as read (before any write).
    std::vector<std::pair<const RegisterInfo*, std::uint16_t>> read;
};
// Compares the module with the profile, register by register of the profile.
DiffResult DiffModule(ModuleAccess& module, const Profile& profile);

// Register address -> value, as read.
using RegisterValues = std::map<std::uint16_t, std::uint16_t>;
// The profile's settings whose registers hold another value (registers not read are left out).
std::vector<Difference> Differences(const Profile& profile, const RegisterValues& values);
// Why values read back after writing the profile are not the profile's: the first register not
// read back, or read back with another value; empty when every one holds its value.
QString ReadBackFault(const Profile& profile, const RegisterValues& back);

// Who applies a profile, and where: what the record keeps of it.
struct ApplyContext {
    QString port;
    QString station;
    QString operatorName;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

struct ApplyResult {
    OperationEnd end;
    std::vector<Difference> written;               // what differed and was written
    std::vector<const RegisterInfo*> needRestart;  // written ones in force at the next restart
    // The profile's registers as read back after the writes (those that could be read).
    std::vector<std::pair<const RegisterInfo*, std::uint16_t>> readBack;
};
// Writes what differs (the station address last: the module answers from it at once), then
// reads every setting of the profile back. Leaves one record of kind ProfileApply in `sink`:
// the module's id and line identity, the settings before and after, the outcome and why.
ApplyResult ApplyProfile(ModuleAccess& module, const Profile& profile, const ApplyContext& ctx,
                         RecordSink& sink);

// Who the module is and how it is reached, as records keep it.
struct ModuleIdentity {
    std::optional<std::uint16_t> id;  // the id register, when it could be read
    QJsonObject line;  // station address, baud rate, parity, stop bits, sensor type as read
    // Passed when every register was read; else the first one not read ("id: no reply").
    OperationEnd end = OperationEnd::Pass();
};
ModuleIdentity ReadModuleIdentity(ModuleAccess& module);
// Register name -> value as records keep it (ValueJson: numbers as numbers).
QJsonObject SettingsJson(const std::vector<std::pair<const RegisterInfo*, std::uint16_t>>& values);

}  // namespace tqm
