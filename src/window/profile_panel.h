#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/operation_end.h"
#include "exchange/outcome.h"
#include "module/request.h"
#include "profile/profile.h"
#include "profile/profile_engine.h"
#include "records/operation_record.h"

namespace tqm {

class Dialogs;
class FileDialogs;
class FormState;
class RequestCycle;

// The window's 保存配置… / 载入配置… / 比较: the module at the address box's station read into a
// profile file, a profile file written to it (what differs, then read back; what needs a
// restart is said), and the module compared with a profile file. The requests go through the
// window's request cycle like a button's, one after another; each operation ends in one message
// box. Applying a profile leaves a ProfileApply record in the sink, when there is one.
class ProfilePanel {
  public:
    ProfilePanel(FormState& form, RequestCycle& requests, Dialogs& dialogs, FileDialogs& files);
    ~ProfilePanel();
    ProfilePanel(const ProfilePanel&) = delete;
    ProfilePanel& operator=(const ProfilePanel&) = delete;

    void setRecordSink(RecordSink* sink) { records_ = sink; }
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    void Save();     // 保存配置…
    void Load();     // 载入配置…
    void Compare();  // 比较
    // An operation is under way: the buttons wait until it ends.
    bool busy() const { return busy_; }

    // The buttons' texts, as the window shows them (translated).
    static QString SaveText();
    static QString LoadText();
    static QString CompareText();

  private:
    using Outcomes = std::vector<Outcome>;
    // Sends the requests one after another, each once the one before has ended, then hands
    // `done` every outcome; none when the port is closed (the cycle says so).
    void Run(std::vector<Request> requests, std::function<void(const Outcomes&)> done);
    void Step(const std::shared_ptr<std::vector<Request>>& requests,
              const std::shared_ptr<Outcomes>& outcomes,
              const std::shared_ptr<std::function<void(const Outcomes&)>>& done);
    // Reads every setting and the id: the register values and a pass, or how the first read
    // failed.
    void ReadAll(std::uint8_t station,
                 const std::function<void(const RegisterValues&, const OperationEnd&)>& done);
    // "读取配置失败: …" for a read that did not pass, as the window says an end.
    void ReadFailed(const OperationEnd& end);
    std::optional<std::uint8_t> Station();
    std::optional<Profile> OpenProfile(const QString& title);
    void Finish(bool ok, const QString& text);
    void Apply(const Profile& profile, std::uint8_t station, const RegisterValues& before);

    FormState& form_;
    RequestCycle& requests_;
    Dialogs& dialogs_;
    FileDialogs& files_;
    RecordSink* records_ = nullptr;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
