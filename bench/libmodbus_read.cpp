// The peer of `tqm8lk-cli read PORT temperature` in bench_cli: a libmodbus client (Debian's
// libmodbus-dev) that opens the device at 9600 8N1, reads holding register 0 of station 1 once,
// prints the raw value and exits; 0 on an answer, 1 otherwise. Nothing but libmodbus and libc,
// as a small client a user would write.
//
//   libmodbus_read DEVICE
#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: libmodbus_read DEVICE\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    if (ctx == nullptr) {
        std::fprintf(stderr, "libmodbus_read: %s\n", modbus_strerror(errno));
        return 1;
    }
    // One second, as tqm8lk-cli's default ceiling.
    modbus_set_response_timeout(ctx, 1, 0);
    std::uint16_t value = 0;
    const bool ok = modbus_set_slave(ctx, 1) == 0 && modbus_connect(ctx) == 0 &&
                    modbus_read_registers(ctx, 0, 1, &value) == 1;
    if (ok)
        std::printf("%u\n", unsigned(value));
    else
        std::fprintf(stderr, "libmodbus_read: %s\n", modbus_strerror(errno));
    modbus_close(ctx);
    modbus_free(ctx);
    return ok ? 0 : 1;
}
