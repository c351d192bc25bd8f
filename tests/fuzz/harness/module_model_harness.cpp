/*
 * Replays the input as a series of records against one ModuleModel with a virtual clock that never
 * runs backwards. Each record may advance the time and toggle the sensor fault, then performs one
 * operation whose replies are checked against the rules written here. CheckFrame judges a single
 * frame and CheckState the model's settings after each record. Model and clock carry over from
 * record to record, so a finding can depend on all the records before it.
 */
#include "tests/fuzz/harness/module_model_harness.h"

#include "sim/model/module_model.h"
#include "tests/fuzz/harness/oracle.h"

namespace tqm::fuzz {

namespace {

// What a frame of the model looks like, whatever asked for it.
void CheckFrame(const Bytes& f, std::uint8_t address, Findings& bad, const std::string& who) {
    // Returning here also guards the indexing below, since CrcValid refuses anything under three
    // bytes.
    if (!CrcValid(f)) {
        bad.add(who + "frame with a bad CRC: " + Str(f));
        return;
    }
    if (f[0] != address)
        bad.add(who + "frame from address " + std::to_string(f[0]) + ": " + Str(f));
    // An exception reply is address, function with its top bit set, code and two CRC bytes, five
    // in all.
    if (f[1] & 0x80) {
        if (f.size() != 5 || f[2] < 1 || f[2] > 3)
            bad.add(who + "malformed exception reply: " + Str(f));
    } else if (f[1] == 0x03) {
        // The byte count must be even because a register is two bytes: two registers give a count
        // of 4 and a frame of 9 bytes.
        if (f.size() < 5 || f[2] == 0 || f[2] % 2 != 0 || f.size() != std::size_t(f[2]) + 5)
            bad.add(who + "malformed read reply: " + Str(f));
    } else {
        // A write's echo would end up here too, so the caller compares it with the request and
        // does not pass it on.
        bad.add(who + "unexpected function: " + Str(f));
    }
}

void CheckState(ModuleModel& m, std::uint64_t now, Findings& bad, const std::string& who) {
    if (m.Address() < 1 || m.Address() > 247)
        bad.add(who + "station address " + std::to_string(m.Address()));
    const LineSettings& line = m.Line();
    if (!ModuleBaudPositionOf(line.baud) || line.stopBits < 1 || line.stopBits > 2 ||
        static_cast<int>(line.parity) > 2 || line.dataBits != 8)
        bad.add(who + "line settings out of range");
    if (m.ReadRegister(0x0001, now) != m.Address())
        bad.add(who + "address register differs from the address in force");
}

}  // namespace

std::string RunModuleModel(const std::uint8_t* data, std::size_t size) {
    Findings bad;
    ModuleConfig config;
    // A fixed seed lets the same input give the same run again.
    config.seed = 3;
    ModuleModel m(config, 0);
    std::uint64_t now = 0;
    std::size_t i = 0;
    int step = 0;
    // Stops after the first record with a finding, as later ones would build on a state already
    // known to be wrong. Each pass consumes at least its head byte, so the loop ends.
    while (i < size && bad.empty()) {
        const std::uint8_t head = data[i++];
        const std::string who = "record " + std::to_string(step++) + ": ";
        // Squaring gives both fine and coarse steps: 0 leaves the time alone, 3 adds 450 ms and 31
        // adds 48050 ms.
        const std::uint64_t units = head >> 3;
        now += units * units * 50;
        if (head & 0x04)
            m.Faults().sensorError = !m.Faults().sensorError;

        switch (head & 0x03) {
            case 0:
            case 1: {
                Bytes request;
                if ((head & 0x03) == 0) {
                    // Input that ends early shortens the request instead of ending the run.
                    const std::size_t len = i < size ? data[i++] % 64 : 0;
                    for (std::size_t k = 0; k < len && i < size; ++k)
                        request.push_back(data[i++]);
                } else {
                    for (std::size_t k = 0; k < 6 && i < size; ++k)
                        request.push_back(data[i++]);
                    request = WithCrc(request);
                }
                // Kept from before Receive, because a write to register 0x0001 changes the address
                // while its request was still sent to the old one.
                const std::uint8_t addressBefore = m.Address();
                const std::vector<Transmission> out = m.Receive(request, now);
                // Station 0 is heard and answered as well. Its read and exception replies must
                // carry the module's own address, while a write's echo repeats the 0.
                const bool heard = request.size() >= 4 && request.size() <= 256 &&
                                   CrcValid(request) &&
                                   (request[0] == 0 || request[0] == addressBefore);
                // Functions 03 and 06 need the full eight bytes or get silence. Any other function
                // is answered at any heard length, and CheckFrame then lets only an exception
                // through.
                const bool answerable =
                    heard && ((request[1] != 0x03 && request[1] != 0x06) || request.size() == 8);
                if (!answerable) {
                    if (!out.empty())
                        bad.add(who + "answered " + Str(request));
                    break;
                }
                if (out.size() != 1 || out[0].bytes.empty()) {
                    bad.add(who + "no single reply to " + Str(request));
                    break;
                }
                const Bytes& reply = out[0].bytes;
                if (request[1] == 0x06 && !(reply[1] & 0x80)) {
                    if (reply != request)
                        bad.add(who + "echo " + Str(reply) + " of " + Str(request));
                    const auto reg = std::uint16_t(request[2] << 8 | request[3]);
                    const auto value = std::uint16_t(request[4] << 8 | request[5]);
                    if (reg == 0x0001 && m.Address() != value)
                        bad.add(who + "address write not in force");
                    break;
                }
                CheckFrame(reply, addressBefore, bad, who);
                if (request[1] == 0x03 && !(reply[1] & 0x80)) {
                    // Bytes 4 and 5 exist, since an answerable read is eight bytes long. A count
                    // of 2 must give 9 bytes.
                    const std::size_t count = std::size_t(request[4] << 8 | request[5]);
                    if (reply.size() != 5 + 2 * count)
                        bad.add(who + "read of " + std::to_string(count) + " registers gave " +
                                Str(reply));
                }
                break;
            }
            case 2: {
                const std::vector<Transmission> out = m.Poll(now);
                if (out.size() > 1)
                    bad.add(who + "more than one auto-send frame");
                for (const Transmission& t : out) {
                    CheckFrame(t.bytes, m.Address(), bad, who);
                    // One or five registers of two bytes each are the sizes an auto-send frame may
                    // have.
                    if (t.bytes.size() > 2 && t.bytes[2] != 2 && t.bytes[2] != 10)
                        bad.add(who + "auto-send frame " + Str(t.bytes));
                }
                // The next frame must lie ahead once Poll has run, or polling again at the same
                // moment would find it due.
                if (m.NextAutoSendAt() <= now)
                    bad.add(who + "auto-send falls due in the past");
                break;
            }
            default:
                m.PowerCycle(now);
                if (!m.ResetWindowOpen(now))
                    bad.add(who + "reset window closed right after power-up");
                break;
        }
        // The breaks above leave only the switch, so the state is checked even after a record that
        // already failed.
        CheckState(m, now, bad, who);
    }
    return bad.text();
}

}  // namespace tqm::fuzz
