#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module/line_settings.h"

namespace tqm::testing {

// The lines technicians have, as the tables of the command line's and the window's tests walk
// them: modules that take their time, behind adapters with a latency timer or an echo.
struct RealLine {
    std::uint32_t turnaroundMs;
    std::uint32_t latencyMs;
    bool echo;
};

// Turnaround {5, 30, 60, 150, 500 ms} × latency {0, 1, 16 ms} × echo {off, on}.
inline std::vector<RealLine> AllRealLines() {
    std::vector<RealLine> v;
    for (const std::uint32_t t : {5, 30, 60, 150, 500})
        for (const std::uint32_t l : {0, 1, 16})
            for (const bool e : {false, true})
                v.push_back({t, l, e});
    return v;
}

inline std::string RealLineName(const ::testing::TestParamInfo<RealLine>& info) {
    return "turnaround" + std::to_string(info.param.turnaroundMs) + "_latency" +
           std::to_string(info.param.latencyMs) + (info.param.echo ? "_echo" : "");
}

// A module's turnaround at one of the line settings a survey sweeps.
struct SlowLine {
    std::uint32_t turnaroundMs;
    LineSettings line;
};

// Turnaround {5, 30, 60, 150, 500 ms} at 9600 8N1 and at 19200 8O1.
inline std::vector<SlowLine> AllSlowLines() {
    std::vector<SlowLine> v;
    for (const LineSettings& line : {LineSettings{9600, ModuleParity::None, 1, 8},
                                     LineSettings{19200, ModuleParity::Odd, 1, 8}})
        for (const std::uint32_t t : {5, 30, 60, 150, 500})
            v.push_back({t, line});
    return v;
}

inline std::string SlowLineName(const ::testing::TestParamInfo<SlowLine>& info) {
    return std::to_string(info.param.turnaroundMs) + "ms_" + std::to_string(info.param.line.baud) +
           (info.param.line.parity == ModuleParity::Odd ? "_8O1" : "_8N1");
}

}  // namespace tqm::testing
