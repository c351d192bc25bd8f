#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <vector>

#include "calibration/bath_calibration.h"
#include "calibration_world.h"
#include "cli/link_bath.h"

namespace tqm::testing {

// Modules in one bath on COM1 and their calibration run to its end in virtual time, over the
// command line's link.
struct BathWorld : CliWorld {
    CollectingSink sink;
    Link link{ports, lineClock};
    std::unique_ptr<BathCalibration> bath;
    std::vector<ModuleModel*> bench;
    std::int32_t baud = 9600;  // of the line and every module on it

    QDateTime wall() const {
        return QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())
            .addMSecs(static_cast<qint64>(sched.now()));
    }

    // A module at `address` in air at 25.0 °C whose sensor reads `errorTenths` off.
    ModuleModel& add(std::uint8_t address, std::int16_t errorTenths,
                     std::uint16_t noiseTenths = 1) {
        ModuleConfig c;
        c.address = address;
        c.seed = 100U + address;
        c.line.baud = baud;
        Ambient air;
        air.tenths = 250;
        air.sensorErrorTenths = errorTenths;
        air.noiseTenths = noiseTenths;
        c.ambient = air;
        ModuleModel& m = bench.empty() ? module(1, c) : joined(1, c);
        bench.push_back(&m);
        return m;
    }

    static CalibrationSettings Reference(double c) {
        CalibrationSettings s;
        s.referenceC = c;
        s.instrumentId = QStringLiteral("PT100-0042");
        s.uncertaintyC = 0.05;
        s.operatorName = QStringLiteral("Li Wei");
        s.stationName = QStringLiteral("bath 1");
        s.port = QStringLiteral("COM1");
        return s;
    }

    // Calibrates the modules at `stations`; the line time it took, in milliseconds.
    std::uint64_t calibrate(const std::vector<std::uint8_t>& stations, CalibrationSettings s,
                            UncertaintyInputs u = {},
                            const std::function<bool()>& interrupted = {}) {
        QString why;
        LineSettings line;
        line.baud = baud;
        link.Open(1, line, why);
        std::vector<CalibrationSettings> each;
        for (std::uint8_t station : stations) {
            s.station = station;
            each.push_back(s);
        }
        bath = std::make_unique<BathCalibration>(each, sink, u, [this] { return wall(); });
        const std::uint64_t from = sched.now();
        RunBath(*bath, link, lineClock, interrupted);
        return sched.now() - from;
    }
};

}  // namespace tqm::testing
