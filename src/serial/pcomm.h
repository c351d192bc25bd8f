#pragma once

#include <QString>
#include <functional>

namespace tqm {

// Result codes of the serial back-end. 0 is success; failures are negative.
enum SioResult : int {
    SIO_OK = 0,
    SIO_BADPORT = -1,        // no such port (number not mapped, device missing)
    SIO_BADPARM = -7,        // a setting the port does not accept
    SIO_OPENFAIL = -9,       // open refused for another reason (busy, locked)
    SIO_ACCESS = -10,        // open refused: no permission on the device
    SIO_WRITETIMEOUT = -11,  // not all bytes went out within the write time-out
    SIO_PORTLOST = -20,      // the port was open and is gone (adapter unplugged, peer vanished)
};

// Line-mode bits as the port record keeps them (parity | data bits | stop bits).
enum SioMode : int {
    P_NONE = 0,
    P_ODD = 8,
    P_EVEN = 24,
    P_MRK = 40,
    P_SPC = 56,
    BIT_8 = 3,
    STOP_1 = 0,
    STOP_2 = 4,
};

// The serial back-end: the routine set the serial object relies on, by port number (1 ... 100).
// The real one sits on QSerialPort, the tests' one on simulated ports in virtual time.
class PComm {
  public:
    virtual ~PComm() = default;
    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    // baud is a baud code (0 = 50 ... 19 = 921600), mode = parity | data bits | stop bits.
    virtual int sio_ioctl(int port, int baud, int mode) = 0;
    // mode: 3 RTS/CTS, 12 XON/XOFF, OR-ed; 0 none.
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    // Current rate in bits per second; 0 or less when unknown.
    virtual long sio_getbaud(int port) = 0;
    // Copies up to len received bytes; 0 when none, SIO_PORTLOST once the open port is gone,
    // another negative code for other errors.
    virtual int sio_read(int port, char* buf, int len) = 0;
    virtual int sio_write(int port, const char* buf, int len) = 0;
    virtual int sio_GetWriteTimeouts(int port, unsigned long* ms) = 0;
    virtual int sio_SetWriteTimeouts(int port, unsigned long ms) = 0;
    // Why the last sio_open (or set-up) of this port failed, in the system's words; empty if
    // unknown. On Linux a permission error also names the group that owns the device.
    virtual QString sio_lastError(int port) const = 0;
    // The device behind a port number ("/dev/ttyUSB0", "\\\\.\\COM3"); empty when unmapped.
    virtual QString sio_devicePath(int port) const = 0;
    // Blocks until the open port has bytes to read (or has failed), or maxMs have passed: 1 when
    // there is something for sio_read, 0 when the time ran out, a negative code for a port that
    // is not open. SIO_BADPARM when this back-end cannot wait, and its owner sleeps instead.
    virtual int sio_wait(int port, long maxMs) {
        (void)port;
        (void)maxMs;
        return SIO_BADPARM;
    }
    // Asks to be told, from the event loop, whenever the open port has bytes to read or has
    // failed (an empty function stops it); false when this back-end cannot tell, and its owner
    // polls instead. A notification may find nothing new.
    virtual bool sio_notify(int port, const std::function<void()>& onReadable) {
        (void)port;
        (void)onReadable;
        return false;
    }
};

}  // namespace tqm
