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
    const SenderState& state() const { return state_; }

  signals:
    void Changed();
    // To the worker, across the threads (a queued connection).
    void SendAsked();

  private:
    void Done(int waiting, int sent, const QString& error);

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
  signals:
    void Done(int waiting, int sent, const QString& error);

  private:
    RecordStoreConfig config_;
    std::unique_ptr<RecordStore> store_;  // made on the sender's thread
};

}  // namespace tqm
