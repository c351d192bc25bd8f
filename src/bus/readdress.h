#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "bus/survey.h"
#include "exchange/operation_end.h"
#include "exchange/outcome.h"
#include "module/line_settings.h"

namespace tqm {

// Moves a module on a shared line from one station address to another, as steps like the
// survey's: the module must answer at the old address; the new one must be free (nothing
// answers there, garbled or not, `freeChecks` times in a row), else nothing is written; then
// the write, and a read of the module's random ID at the new address, which must be the one
// read at the old.
class ReAddressing {
  public:
    enum class Result {
        Running,
        Moved,
        Refused,   // the new address is in use, or not a station address
        NoModule,  // nothing answers at the old address
        Failed,    // the write, or the read back at the new address, failed
    };

    ReAddressing(const LineSettings& line, std::uint8_t from, std::uint8_t to,
                 std::uint32_t turnaroundMs = 10, int freeChecks = 2);

    std::optional<SurveyStep> Next();
    void Take(const Outcome& outcome);

    Result result() const { return result_; }
    // Passed when moved (its words say what moved where); the port lost when a request met a
    // failed port; else failed with the reason.
    const OperationEnd& end() const { return end_; }
    // Why it ended as it did, in words.
    const QString& why() const { return end_.why; }
    std::optional<std::uint16_t> id() const { return id_; }

  private:
    enum class Stage { ReadId, CheckFree, Write, ReadBack, Over };

    SurveyStep Step(const Request& request) const;
    // `failed`, when given, is the request that ended it: a failed port makes the end PortLost.
    void End(Result result, const QString& why, const Outcome* failed = nullptr);

    LineSettings line_;
    std::uint8_t from_;
    std::uint8_t to_;
    std::uint32_t turnaroundMs_;
    int freeChecks_;
    int checked_ = 0;
    Stage stage_ = Stage::ReadId;
    Result result_ = Result::Running;
    OperationEnd end_;
    std::optional<std::uint16_t> id_;
};

}  // namespace tqm
