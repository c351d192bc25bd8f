#pragma once

#include <QString>
#include <QTextStream>
#include <memory>
#include <utility>

#include "records/record_store.h"

namespace tqm {

// The command line's records: the store is opened at the first record, so a command that keeps
// none (help, read, scan …) touches no file and no server. A record that cannot be kept is
// answered to the command, which fails with it; a record that waits for the server, or that
// went straight to it because the local file could not take it, is said on stderr, where a
// production line's script sees it.
class RecordsOnDemand : public RecordSink {
  public:
    RecordsOnDemand(RecordStoreConfig config, QTextStream& err)
        : config_(std::move(config)), err_(err) {}

    QString Record(const OperationRecord& record) override {
        if (!store_)
            store_ = std::make_unique<RecordStore>(config_);
        QString lost = store_->Record(record);
        if (lost.isEmpty() && store_->sentStraight()) {
            err_ << "tqm8lk-cli: records: " << store_->lastError()
                 << "; the record was sent straight to the server " << config_.serverHost << '\n';
            err_.flush();
        } else if (lost.isEmpty() && !store_->lastError().isEmpty() &&
                   store_->lastError() != said_) {
            said_ = store_->lastError();
            err_ << "tqm8lk-cli: records: " << said_ << "; the record waits in "
                 << config_.localPath << '\n';
            err_.flush();
        }
        return lost;
    }

  private:
    RecordStoreConfig config_;
    QTextStream& err_;
    std::unique_ptr<RecordStore> store_;
    QString said_;
};

}  // namespace tqm
