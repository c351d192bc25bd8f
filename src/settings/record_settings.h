#pragma once

#include <QString>

#include "records/record_store.h"
#include "settings/settings_store.h"

namespace tqm {

// Where records go and whose they are, from the settings' section [Records]: Server (host name,
// address or socket folder of a PostgreSQL server; empty, the default, keeps them in SQLite),
// Port (5432), Database (tqm8lk), User (empty: libpq's default), Station (default this machine's
// host name) and Operator (default the login name). No password is ever read from the settings:
// libpq takes it from ~/.pgpass or PGPASSFILE. File is the local SQLite file, by default
// records.sqlite in the data folder (~/.local/share/tqm8lk on Linux), the window's and the
// command line's alike.
struct RecordSettings {
    RecordStoreConfig store;
    QString station;
    QString operatorName;
};

RecordSettings LoadRecordSettings(const SettingsStore& settings);

}  // namespace tqm
