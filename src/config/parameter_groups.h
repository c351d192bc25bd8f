#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/control_spec.h"
#include "config/firmware_codes.h"
#include "rtu/bytes.h"

namespace tqm {

class ClickTable;
class Dialogs;
class FormState;
class RequestCycle;
struct ButtonRow;
struct DecodeRow;

// The controls of the parameter groups (frames, boxes, lists, buttons, indicators), in the
// same form as the window's own rows; FrmMainControls() includes them.
const std::vector<ControlSpec>& GroupControls();

// The texts the groups show in message boxes.
inline constexpr const char* kSelectFirstText = QT_TRANSLATE_NOOP("frmMain", "请先选择\r\n");
inline constexpr const char* kInvalidNumberText = QT_TRANSLATE_NOOP("frmMain", "请输入有效数字!");
inline constexpr const char* kResetDoneText = QT_TRANSLATE_NOOP("frmMain", "复位成功");

// The parameter groups of the main window as data: a row per button (what it prepares, which
// request kind it sets, the command text it sends) and a row per decoding rule. Registers the
// buttons' clicks in the window's click table and the rules with its request cycle; a button
// reads and a reply shows values in the form's controls.
class ParameterGroups {
  public:
    ParameterGroups(FormState& form, ClickTable& clicks, RequestCycle& requests, Dialogs& dialogs,
                    FirmwareCodes codes);
    ~ParameterGroups();
    ParameterGroups(const ParameterGroups&) = delete;
    ParameterGroups& operator=(const ParameterGroups&) = delete;

    // The keyboard focus left a control (the baud list's guard).
    void FocusLeft(const QString& name);
    // A new session (the window's Load): no temperature or offset has been read yet.
    void ForgetLastReading() { lastTenths_ = 0; }

  private:
    void Press(const ButtonRow& row);
    bool HasPick(const QString& name) const;
    std::optional<QString> CommandText(const ButtonRow& row) const;
    void Decode(const DecodeRow& row, const Bytes& frame);
    void ShowTenths(const DecodeRow& row, float tenths);
    void GuardBaudList();

    FormState& form_;
    RequestCycle& requests_;
    Dialogs& dialogs_;
    FirmwareCodes codes_;
    // The signed register value of the last temperature or offset reply that held one; a
    // reply too short to carry the register shows this again. 0 until the first such reply.
    float lastTenths_ = 0;
    int selectionConn_ = 0;
};

}  // namespace tqm
