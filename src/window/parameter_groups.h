#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/outcome.h"
#include "module/request.h"
#include "records/operation_record.h"
#include "serial/event.h"
#include "settings/firmware_code_file.h"
#include "window/control_spec.h"
#include "window/setting_write_record.h"

namespace tqm {

class ClickTable;
class Dialogs;
class FormState;
class RequestCycle;
struct ButtonRow;
struct Decoding;

// The controls of the parameter groups (frames, boxes, lists, buttons, indicators), in the
// same form as the window's own rows; FrmMainControls() includes them.
const std::vector<ControlSpec>& GroupControls();

// The texts the groups show in message boxes.
inline constexpr const char* kSelectFirstText = QT_TRANSLATE_NOOP("frmMain", "请先选择\r\n");
inline constexpr const char* kInvalidNumberText = QT_TRANSLATE_NOOP("frmMain", "请输入有效数字!");
inline constexpr const char* kResetDoneText = QT_TRANSLATE_NOOP("frmMain", "复位成功");

// The parameter groups of the main window as data: a row per button (what it prepares, the
// request it sends, how its reply is shown). Registers
// the buttons' clicks in the window's click table; a button's request goes through the request
// cycle, and its own reply shows its value in the form's controls.
class ParameterGroups {
  public:
    ParameterGroups(FormState& form, ClickTable& clicks, RequestCycle& requests, Dialogs& dialogs,
                    FirmwareCodes codes);
    ~ParameterGroups();
    ParameterGroups(const ParameterGroups&) = delete;
    ParameterGroups& operator=(const ParameterGroups&) = delete;

    // The keyboard focus left a control (the baud list's guard).
    void FocusLeft(const QString& name);

    // The request a button sends with the form as it stands; nullopt when a box does not hold
    // a number its request can carry (the address box included).
    std::optional<Request> BuildRequest(const ButtonRow& row) const;

    // Every write of a setting then leaves a record in `sink` once it has ended (null: none),
    // its times from `now`. Reset and restart are no settings.
    void setRecords(RecordSink* sink, RecordAuthor author, std::function<QDateTime()> now);

    // A button's request ended (the status line says how), after its reply was shown.
    Event<const Request&, const Outcome&> Answered;

  private:
    void Press(const ButtonRow& row);
    bool HasPick(const QString& name) const;
    // `value` of `reg`, a read's answer or a write's echo, shown as `row` says.
    void Decode(const Decoding& row, std::uint16_t reg, std::uint16_t value);
    void GuardBaudList();

    FormState& form_;
    RequestCycle& requests_;
    Dialogs& dialogs_;
    FirmwareCodes codes_;
    int selectionConn_ = 0;
    RecordSink* records_ = nullptr;
    RecordAuthor author_;
    std::function<QDateTime()> now_;
    // A reply may come after the window's groups are gone (at unload): its handler checks this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
