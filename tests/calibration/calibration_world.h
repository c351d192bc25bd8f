#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <memory>
#include <vector>

#include "calibration/calibration.h"
#include "cli/cli_world.h"
#include "cli/link.h"
#include "cli/link_calibration_line.h"

namespace tqm::testing {

// Records as they are left, kept for the test to look at.
struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& r) override {
        records.push_back(r);
        return {};
    }
};

// One simulated module on COM1 and a calibration of it run to its end in virtual time, over
// the command line's link.
struct CalibrationWorld : CliWorld {
    CollectingSink sink;
    Link link{ports, lineClock};
    LinkCalibrationLine line{link, lineClock};
    std::unique_ptr<Calibration> calibration;
    // A wall clock that moves with virtual time from a fixed day.
    QDateTime wall() const {
        return QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())
            .addMSecs(static_cast<qint64>(sched.now()));
    }

    ModuleModel& bench(const Ambient& air, std::int16_t offsetTenths = 0) {
        ModuleConfig c;
        c.ambient = air;
        c.offsetTenths = offsetTenths;
        c.seed = 7;
        return module(1, c);
    }

    const CalibrationResult& calibrate(CalibrationSettings s,
                                       const std::function<void(Calibration&)>& hook = {}) {
        QString why;
        s.port = QStringLiteral("COM1");
        link.Open(1, LineSettings{}, why);
        calibration = std::make_unique<Calibration>(line, sink, s, [this] { return wall(); });
        if (hook)
            hook(*calibration);
        calibration->Start();
        line.Run();
        return calibration->result();
    }
};

}  // namespace tqm::testing
