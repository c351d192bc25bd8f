#include "records/operation_record.h"

#include <array>
#include <utility>

namespace tqm {

namespace {

const std::array<std::pair<OperationKind, const char*>, 6> kKindNames{{
    {OperationKind::Provision, "provision"},
    {OperationKind::Calibration, "calibration"},
    {OperationKind::ProfileApply, "profile-apply"},
    {OperationKind::SettingWrite, "setting-write"},
    {OperationKind::Readdress, "readdress"},
    {OperationKind::Reset, "reset"},
}};

}  // namespace

QString OperationKindName(OperationKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    return {};
}

QString OperationKindList() {
    QStringList names;
    for (const auto& [k, name] : kKindNames)
        names << QString::fromLatin1(name);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

std::optional<OperationKind> OperationKindFromName(const QString& name) {
    for (const auto& [k, text] : kKindNames) {
        if (name == QLatin1String(text))
            return k;
    }
    return std::nullopt;
}

}  // namespace tqm
