#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "mainwindow/main_window_logic.h"
#include "rtu/bytes.h"
#include "serial/pcomm.h"
#include "support/fakes.h"
#include "support/reference_crc.h"
#include "support/scripted_pcomm.h"
#include "support/virtual_seams.h"
#include "support/virtual_time.h"
#include "window/platform.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

namespace tqm::testing {

// The frame followed by its CRC, low byte first, from the tests' reference routine.
inline Bytes WithCrc(Bytes frame) {
    return WithReferenceCrc(std::move(frame));
}

inline QString Hex(const Bytes& bytes) {
    QStringList parts;
    for (std::uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// The main window's logic with its port open on a scripted COM1, in virtual time. Every frame
// written is kept; what the module answers arrives one byte a millisecond.
struct GroupsWorld : VirtualSeams {
    ScriptedPComm port{sched};
    Platform platform = on(port);
    std::unique_ptr<MainWindowLogic> main;
    frmMainLogic* window = nullptr;  // the port panel of main

    // COM1 alone (the fake's default), named as a Linux desk names it. The write time-out the
    // window finds, and puts back after each frame, is 100 ms.
    GroupsWorld() {
        port.devicePaths[1] = QStringLiteral("/dev/pts/groups-test");
        port.writeTimeout = 100;
    }

    // Loads the window and, unless told otherwise, opens COM1 at 9600 baud.
    frmMainLogic& start(bool openPort = true) {
        main = std::make_unique<MainWindowLogic>(platform);
        window = &main->window();
        window->Load();
        if (openPort) {
            form().setListIndex(QStringLiteral("ComboPort"), 0);
            form().setListIndex(QStringLiteral("Combt"), 5);
            window->Click(QStringLiteral("cmdOpenPort"));
        }
        dialogs.shown.clear();
        return *window;
    }

    FormState& form() { return window->form(); }
    QString monitor() const { return window->form().text(QStringLiteral("txtMonitor")); }

    // Clicks a button; the frame it wrote, or nothing. A request queued behind one that still
    // waits for its answer goes out once that one has ended (at the latest at its time-out):
    // virtual time runs on until then.
    Bytes press(const char* button) {
        const std::size_t before = port.written.size();
        window->Click(QString::fromLatin1(button));
        sched.advanceUntil(
            [&] { return port.written.size() > before || window->requests().exchange().idle(); },
            5000);
        return port.written.size() > before ? port.written.back() : Bytes{};
    }

    // The module answers: the bytes arrive once the request is off the wire (8 characters at
    // 9600 baud take 8.3 ms), and the window has handled them 200 ms later (the 50 ms poll of
    // this back-end, the answer complete at its length or a failed one at 20 ms of silence).
    void reply(const Bytes& bytes) {
        port.arriveFrom(sched.now() + kRequestOnWireMs, bytes);
        sched.advance(200);
    }
    static constexpr std::uint64_t kRequestOnWireMs = 10;

    static QString ReceivedLine(const Bytes& frame) {
        return QStringLiteral("接收: \r\n") + Hex(frame) + QStringLiteral("\r\n");
    }
};

}  // namespace tqm::testing
