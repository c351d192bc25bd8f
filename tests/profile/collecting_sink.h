#pragma once

#include <vector>

#include "records/operation_record.h"

namespace tqm::testing {

// Keeps every record an operation leaves, for the test to look at.
struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& record) override {
        records.push_back(record);
        return {};
    }
};

}  // namespace tqm::testing
