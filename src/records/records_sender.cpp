#include "records/records_sender.h"

#include <QJsonDocument>
#include <utility>

#include "records/record_json.h"

namespace tqm {

RecordsSender::RecordsSender(RecordStoreConfig config, QObject* parent)
    : QObject(parent), worker_(new RecordsSenderWorker(std::move(config))) {
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &RecordsSenderWorker::Done, this, &RecordsSender::Done, Qt::QueuedConnection);
    connect(this, &RecordsSender::SendAsked, worker_, &RecordsSenderWorker::Send,
            Qt::QueuedConnection);
    connect(worker_, &RecordsSenderWorker::StraightDone, this, &RecordsSender::StraightDone,
            Qt::QueuedConnection);
    connect(this, &RecordsSender::StraightAsked, worker_, &RecordsSenderWorker::SendStraight,
            Qt::QueuedConnection);
    thread_.setObjectName(QStringLiteral("records sender"));
    thread_.start();
}

RecordsSender::~RecordsSender() {
    // A send under way ends at its own time-outs (connect, keepalives, statement): wait for it.
    thread_.quit();
    thread_.wait();
}

void RecordsSender::Send() {
    if (state_.sending) {
        again_ = true;
        return;
    }
    state_.sending = true;
    emit SendAsked();
    emit Changed();
}

void RecordsSender::SendStraight(const OperationRecord& record) {
    // As JSON text: a queued signal's arguments need no registered type then.
    emit StraightAsked(
        QString::fromUtf8(QJsonDocument(RecordToJson(record)).toJson(QJsonDocument::Compact)));
}

void RecordsSender::StraightDone(const QString& lost, const QString& note) {
    if (!lost.isEmpty()) {
        state_.lastError = lost;
        emit RecordLost(lost);
    } else if (!note.isEmpty()) {
        state_.lastError = note;
    }
    emit Changed();
}

void RecordsSender::Done(int waiting, int sent, const QString& error) {
    state_.sending = false;
    state_.waiting = waiting;
    state_.sent += sent;
    state_.lastError = error;
    emit Changed();
    if (again_) {
        again_ = false;
        Send();
    }
}

RecordsSenderWorker::~RecordsSenderWorker() = default;

void RecordsSenderWorker::Send() {
    if (!store_)
        store_ = std::make_unique<RecordStore>(config_);
    const int before = store_->PendingCount();
    const bool empty = store_->Flush();
    const int after = store_->PendingCount();
    emit Done(after, before > after ? before - after : 0, empty ? QString() : store_->lastError());
}

void RecordsSenderWorker::SendStraight(const QString& recordJson) {
    if (!store_)
        store_ = std::make_unique<RecordStore>(config_);
    QString why;
    const std::optional<OperationRecord> r =
        RecordFromJson(QJsonDocument::fromJson(recordJson.toUtf8()).object(), why);
    if (!r) {
        emit StraightDone(why, QString());
        return;
    }
    // This store may talk to the server (sendsOnRecord): what its file cannot take goes there.
    const QString lost = store_->Record(*r);
    emit StraightDone(lost, store_->sentStraight()
                                ? store_->lastError() +
                                      QStringLiteral("; the record was sent straight to the server")
                                : QString());
}

}  // namespace tqm
