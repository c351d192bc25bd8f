#pragma once

#include <unistd.h>

#include <QMap>
#include <QString>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "cli/link.h"
#include "module/registers.h"
#include "serial/network_port.h"
#include "serial/qt_serial_backend.h"

namespace tqm::bench {

// The command line's own exchange, `n` reads of station 1's temperature through the QSerialPort
// back-end on `device` (a pty or a network line), each in milliseconds from just before the
// write to the parsed reply; fewer when a read fails.
inline std::vector<double> LinkExchanges(const QString& device, int n) {
    std::vector<double> ms;
    QtSerialBackend serial([device] { return QMap<int, QString>{{1, device}}; });
    serial.setNetworkLines(LinkedNetworkLines());
    SteadyLineClock clock;
    Link l(serial, clock);
    QString why;
    if (!l.Open(1, LineSettings{}, why)) {
        std::fprintf(stderr, "%s: %s\n", device.toStdString().c_str(), why.toStdString().c_str());
        return ms;
    }
    for (int i = 0; i < n; ++i) {
        const std::int64_t start = MonotonicNs();
        const Outcome r = l.Exchange(ReadRequest(1, reg::kTemperature), 1000);
        const std::int64_t end = MonotonicNs();
        if (!r.ok())
            break;
        ms.push_back(NsToMs(end - start));
        usleep(20000);  // the module's line quiet again
    }
    return ms;
}

}  // namespace tqm::bench
