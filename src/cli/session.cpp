#include "cli/session.h"

#include <map>
#include <set>

#include "module/register_map.h"
#include "module/registers.h"

namespace tqm {

namespace {

bool IsValueRegister(std::uint32_t address) {
    if (address > 0xFFFF)
        return false;
    const RegisterInfo* r = FindRegister(static_cast<std::uint16_t>(address));
    return r != nullptr && r->IsValue();
}

// Whether the module has every register after `from` up to `to`: one read takes them all.
bool InOneRun(std::uint16_t from, std::uint16_t to) {
    for (std::uint32_t a = std::uint32_t(from) + 1; a <= to; ++a) {
        if (!IsValueRegister(a))
            return false;
    }
    return true;
}

// Auto-sent frames are read replies of registers from the temperature on: one register
// (protocol 1) or five (protocol 2). The answer to a read of as many registers from elsewhere
// has their shape and could be one of them; from the temperature on it would say the same.
constexpr std::uint16_t kProtocol1Count = 1;
constexpr std::uint16_t kProtocol2Count = 5;
bool AutoSentLookalike(const ReadBlock& b) {
    return (b.count == kProtocol1Count || b.count == kProtocol2Count) &&
           b.start != reg::kTemperature;
}

// The outcome of one register of a read.
Outcome Slice(const Outcome& block, std::uint16_t offset) {
    Outcome o = block;
    if (block.ok()) {
        o.value = block.values[offset];
        o.values = {o.value};
    }
    return o;
}

}  // namespace

std::vector<ReadBlock> PlanReads(const std::vector<std::uint16_t>& regs) {
    const std::set<std::uint16_t> wanted(regs.begin(), regs.end());
    std::vector<ReadBlock> blocks;
    for (auto it = wanted.begin(); it != wanted.end();) {
        const std::uint16_t start = *it;
        std::uint16_t last = *it;
        for (++it; it != wanted.end() && InOneRun(last, *it); ++it)
            last = *it;
        blocks.push_back({start, static_cast<std::uint16_t>(last - start + 1)});
    }
    // A neighbour is never wanted (it would be in the block), nor in another block.
    for (ReadBlock& b : blocks) {
        if (b.count != 1 || b.start == reg::kTemperature)
            continue;
        if (IsValueRegister(std::uint32_t(b.start) + 1)) {
            b.count = 2;
        } else if (b.start > 0 && IsValueRegister(b.start - 1u)) {
            --b.start;
            b.count = 2;
        }
    }
    return blocks;
}

Outcome Session::Read(std::uint16_t reg, std::uint16_t count) {
    return link_.Exchange(ReadRequest(station_, reg, count), 0);
}

Outcome Session::Write(std::uint16_t reg, std::uint16_t value) {
    // A write's answer is its copy: through an adapter that echoes it, and with the echo not
    // yet found out, the echo alone could pass for the answer. A read tells the echo apart.
    const LineTiming line = link_.Timing();
    if (line.echoMode == EchoMode::Auto && line.echo == LineTiming::Echo::Unknown &&
        station_ != 0) {
        Outcome told = Read(reg::kTemperature);
        if (PortFailed(told))
            return told;
    }
    return link_.Exchange(WriteRequest(station_, reg, value), 0);
}

Outcome Session::ReadAgreed(const ReadBlock& b) {
    // The module sends by itself at most once a second (its interval is in whole seconds) and
    // an exchange takes far less: of two answers in a row at most one is such a frame, so two
    // that agree are the module's answer.
    Outcome first = Read(b.start, b.count);
    if (!first.ok())
        return first;
    Outcome second = Read(b.start, b.count);
    if (!second.ok() || second.values == first.values)
        return second;
    Outcome third = Read(b.start, b.count);
    if (!third.ok() || third.values == first.values || third.values == second.values)
        return third;
    Outcome disagree;
    disagree.kind = Outcome::Kind::Unexpected;
    disagree.station = third.station;
    disagree.frame = third.frame;
    return disagree;
}

std::vector<Outcome> Session::ReadValues(const std::vector<std::uint16_t>& regs) {
    std::map<std::uint16_t, Outcome> byRegister;
    // How many registers the module's auto-sent frames carry (0: it sends none), once its
    // auto-send registers have come in this read; until then frames of either shape may come.
    std::optional<std::uint16_t> autoSentCount;
    std::optional<Outcome> portFailure;
    for (const ReadBlock& b : PlanReads(regs)) {
        Outcome o;
        if (portFailure) {
            o = *portFailure;
        } else if (AutoSentLookalike(b) && (!autoSentCount || *autoSentCount == b.count)) {
            o = ReadAgreed(b);
        } else {
            o = Read(b.start, b.count);
        }
        if (PortFailed(o))
            portFailure = o;
        for (std::uint16_t i = 0; i < b.count; ++i)
            byRegister[static_cast<std::uint16_t>(b.start + i)] = Slice(o, i);
        const auto at = [&](std::uint16_t r) { return byRegister.at(r).value; };
        if (o.ok() && b.start <= reg::kAutoSend && b.start + b.count > reg::kProtocol) {
            const bool sends = at(reg::kAutoSend) == 1 && at(reg::kInterval) > 0;
            autoSentCount =
                !sends ? 0 : (at(reg::kProtocol) == 0 ? kProtocol1Count : kProtocol2Count);
        }
    }
    std::vector<Outcome> out;
    out.reserve(regs.size());
    for (const std::uint16_t r : regs)
        out.push_back(byRegister.at(r));
    return out;
}

}  // namespace tqm
