#pragma once

#include <QString>
#include <cstdint>

#include "exchange/line_learning.h"
#include "exchange/outcome.h"
#include "module/request.h"
#include "serial/event.h"

namespace tqm {

class FormState;
class ParameterGroups;
class RequestCycle;

// What the main window's status line says: the last request's outcome in words ("设置成功",
// "模块拒绝: 非法数据值", "无应答 (1.0 s)", "重启后生效" for a setting the module uses from its
// next restart) for the parameter groups' buttons, and the port with its settings. The trend's
// timed reads, a scan's tries and the survey's steps say nothing here: the monitor lists them.
class StatusLine {
  public:
    StatusLine(ParameterGroups& groups, RequestCycle& requests, FormState& form);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Empty until the first request ends.
    const QString& outcome() const { return outcome_; }
    // "COM3  9600 8N1" while the port is open, "串口未打开" while it is not.
    const QString& port() const { return port_; }
    // What a window that works on the line names in its title: the port and its settings, the
    // station in the address box, and the module's id as its box shows it once read
    // ("COM3  9600 8N1, 地址 1, ID 7073").
    QString LineText() const;
    // What the exchange has learned of the station last asked, once it has answered: its
    // turnaround (median, and the worst when that is longer), the adapter's holding back of the
    // bytes (a USB latency timer) and the echo dropped ("地址 7: 应答 5.2 ms, 回显已滤除");
    // empty before.
    const QString& learned() const { return learned_; }
    // Either text changed.
    Event<> Changed;

    // The words for what was learned of a station and its line.
    static QString LearnedText(const LineTiming& timing, std::uint8_t station);
    // The words for one request's outcome; `timeoutMs` is the time-out it was given.
    static QString OutcomeText(const Request& request, const Outcome& outcome,
                               std::uint32_t timeoutMs);

  private:
    void UpdatePort();

    ParameterGroups& groups_;
    RequestCycle& requests_;
    FormState& form_;
    QString outcome_;
    QString port_;
    QString learned_;
    int answeredConn_ = 0;
    int formConn_ = 0;
};

}  // namespace tqm
