#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "records/record_store.h"

namespace tqm {

// What the sender last knew of the records waiting for the server.
struct SenderState {
    int waiting = 0;       // records in the local file not yet on the server
    qint64 sent = 0;       // records this sender has sent since it started
    QString lastError;     // why the last send did not empty the queue; empty when it did
    bool sending = false;  // a send is under way
};

class RecordsSenderWorker;

// Sends the records that wait for the server on a thread of its own, with its own connections
// (Qt's rule: a database connection is used on the thread that made it), so that a server that
// cannot be reached, or stops answering, never holds up the thread that asked: the window's
// event loop keeps turning. Send() only asks; Changed is emitted on the asking thread.
class RecordsSender : public QObject {
    Q_OBJECT
  public:
    explicit RecordsSender(RecordStoreConfig config, QObject* parent = nullptr);
    ~RecordsSender() override;

    // Sends what waits, unless a send is under way (then one more follows it).
    void Send();
    // A record the local file could not take (a full disk): kept on the sender's thread, where
    // its store sends it straight to the server when the file still cannot take it. RecordLost
    // says why when neither could; lastError says so when it went straight to the server.
    void SendStraight(const OperationRecord& record);
    const SenderState& state() const { return state_; }

  signals:
    void Changed();
    // A record given to SendStraight that neither the local file nor the server took.
    void RecordLost(const QString& why);
    // To the worker, across the threads (queued connections).
    void SendAsked();
    void StraightAsked(const QString& recordJson);

  private:
    void Done(int waiting, int sent, const QString& error);
    void StraightDone(const QString& lost, const QString& note);

    QThread thread_;
    RecordsSenderWorker* worker_ = nullptr;  // lives on thread_
    SenderState state_;
    bool again_ = false;
};

// The half that lives on the sender's thread.
class RecordsSenderWorker : public QObject {
    Q_OBJECT
  public:
    explicit RecordsSenderWorker(RecordStoreConfig config) : config_(std::move(config)) {}
    ~RecordsSenderWorker() override;
  public slots:
    void Send();
    void SendStraight(const QString& recordJson);
  signals:
    void Done(int waiting, int sent, const QString& error);
    // Why the record is lost (empty when kept), and what is to be said when it is kept.
    void StraightDone(const QString& lost, const QString& note);

  private:
    RecordStoreConfig config_;
    std::unique_ptr<RecordStore> store_;  // made on the sender's thread
};

}  // namespace tqm
