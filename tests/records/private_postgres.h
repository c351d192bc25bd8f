#pragma once

#include <QString>

namespace tqm::test {

// A PostgreSQL server of the test's own, from Debian's package: its data folder and its socket
// under `folder`, no TCP port (listen_addresses is empty), a password for the test's user that
// the client takes from a passfile (PGPASSFILE). Run as the `postgres` system user when the
// test runs as root, since the server refuses root. Stopped and removed when destroyed.
class PrivatePostgres {
  public:
    explicit PrivatePostgres(QString folder);
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // Why these tests cannot run here (no server package, no Qt PostgreSQL driver); empty when
    // they can.
    static QString Missing();

    // initdb, start, the test's database; false with error() on any failure.
    bool Create();
    bool Start();
    bool Stop();
    // Runs statements as the test's user, the owner of the test's database.
    bool Sql(const QStringList& statements);
    // A login role with `password`, put into the passfile.
    bool AddUser(const QString& name, const QString& password);

    QString socketFolder() const { return folder_ + QStringLiteral("/socket"); }
    int port() const { return 54329; }
    QString user() const { return QStringLiteral("tqm8lk"); }
    QString database() const { return QStringLiteral("tqm8lk"); }
    // The passfile the client is pointed at (PGPASSFILE is set by Create).
    QString passFile() const { return folder_ + QStringLiteral("/pgpass"); }
    const QString& error() const { return error_; }
    bool running() const { return running_; }

  private:
    bool Run(const QString& program, const QStringList& args);

    QString folder_;
    QString bin_;
    QString error_;
    bool running_ = false;
};

}  // namespace tqm::test
