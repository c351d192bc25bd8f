#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "calibration/uncertainty.h"

namespace tqm {

// Who calibrates, where, for whom and by which procedure: the same on every certificate of a
// laboratory, kept in the settings store (section "Calibration": Laboratory, Address, Place,
// Customer, Method, Authoriser); an option of a run wins over each.
struct Laboratory {
    QString name;
    QString address;
    QString place;  // of the calibration, when not the laboratory's own address
    QString customer;
    QString method;
    QString authoriser;
};

// What holds for one run: the room's conditions, the reference's own certificate (for
// traceability), the bath and the uncertainty inputs, and a next-due date only when one was
// asked for.
struct RunConditions {
    std::optional<double> ambientC;
    std::optional<double> humidityPercent;
    QString referenceCertificate;
    std::optional<QDate> referenceDue;
    UncertaintyInputs uncertainty;
    std::optional<QDate> nextDue;
};

class SettingsStore;
void LoadLaboratory(const SettingsStore& store, Laboratory& into);

}  // namespace tqm
