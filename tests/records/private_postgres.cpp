/*
 * Runs a throwaway PostgreSQL server for tests by driving initdb and pg_ctl as child processes.
 * Create clears what an earlier run left in the folder, writes the password files, initialises the
 * data folder, starts the server and makes the test database; Start and Stop then take the same
 * data folder down and up again. Tools go through Run, which switches to the postgres user when
 * the process is root. SQL goes through short-lived Qt connections over the socket, and libpq
 * finds the passwords through PGPASSFILE, so Create has to come before Sql and AddUser. Failures
 * return false and leave their text in error_, while running_ decides whether the destructor may
 * delete the folder.
 */
#include "tests/records/private_postgres.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <utility>

namespace tqm::test {

namespace {

// The newest server of Debian's postgresql package: /usr/lib/postgresql/<major>/bin.
QString ServerBin() {
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    // A folder that does not exist lists as empty, so a machine without the package falls through
    // to the empty result.
    QStringList majors = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would sort ahead of "16". A name that is not a whole
    // number counts as 0 and goes last.
    std::sort(majors.begin(), majors.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& m : majors) {
        const QString bin = root.filePath(m + QStringLiteral("/bin"));
        // A version folder may hold only client tools, so both server programs must be there
        // before it is chosen.
        if (QFile::exists(bin + QStringLiteral("/pg_ctl")) &&
            QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

bool Chown(const QString& path, const passwd* pw) {
    return ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

}  // namespace

PrivatePostgres::PrivatePostgres(QString folder) : folder_(std::move(folder)), bin_(ServerBin()) {}

// The folder goes only once the server is down. If Stop fails, running_ stays true and the files
// are left in place rather than pulled from under a live server.
PrivatePostgres::~PrivatePostgres() {
    if (running_)
        Stop();
    if (!running_)
        QDir(folder_).removeRecursively();
}

// Static, so a suite can ask before it builds a server. The first obstacle found is the one
// reported.
QString PrivatePostgres::Missing() {
    if (ServerBin().isEmpty())
        return QStringLiteral(
            "PostgreSQL is not installed (Debian package postgresql; ./test.sh installs it): "
            "the tests against a records server are skipped");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral(
            "Qt's PostgreSQL driver is not installed (Debian package libqt6sql6-psql; ./test.sh "
            "installs it): the tests against a records server are skipped");
    if (::geteuid() == 0 && ::getpwnam("postgres") == nullptr)
        return QStringLiteral("running as root and there is no postgres user to run the server");
    return {};
}

// Blocks until the tool ends, for at most two minutes. A tool that cannot start, times out,
// crashes or exits with a code other than 0 counts as failed.
bool PrivatePostgres::Run(const QString& program, const QStringList& args) {
    QProcess p;
    QString exe = bin_ + QLatin1Char('/') + program;
    QStringList all = args;
    if (::geteuid() == 0) {
        // The server and its tools refuse to run as root.
        all.prepend(exe);
        // Prepending builds the line back to front: "-u postgres -- <exe> <args>". The "--" ends
        // runuser's own options, so that "-D" and the like reach the tool.
        all.prepend(QStringLiteral("--"));
        all.prepend(QStringLiteral("postgres"));
        all.prepend(QStringLiteral("-u"));
        exe = QStringLiteral("runuser");
    }
    // stderr joins stdout, so the one readAll below puts the tool's own complaint into error_.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, all);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()) +
                 p.errorString();
        return false;
    }
    return true;
}

bool PrivatePostgres::Create() {
    QDir dir(folder_);
    if (dir.exists()) {
        // Left by a run that did not end: its server may still be up.
        Run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
        // The result of the stop above is not looked at, because pg_ctl also fails when no server
        // was left. Immediate mode skips a clean shutdown, which costs nothing for data deleted
        // here.
        dir.removeRecursively();
    }
    // The socket folder lies inside folder_, so this one call makes both.
    if (!QDir().mkpath(socketFolder())) {
        error_ = QStringLiteral("cannot make ") + socketFolder();
        return false;
    }
    // A UUID has only hex digits and hyphens, so it needs no escaping in the passfile, where ':'
    // separates the fields.
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString pwFile = folder_ + QStringLiteral("/initdb-password");
    QFile pw(pwFile);
    if (!pw.open(QIODevice::WriteOnly) || pw.write(password.toUtf8() + '\n') < 0) {
        error_ = QStringLiteral("cannot write ") + pwFile;
        return false;
    }
    pw.close();
    QFile pass(passFile());
    if (!pass.open(QIODevice::WriteOnly) ||
        pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(user(), password).toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write ") + passFile();
        return false;
    }
    pass.close();
    // libpq ignores a passfile others can read.
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Done after root has made the files, since initdb, running as postgres, must read the
    // password file and create the data folder. The passfile is not handed over: the client in
    // this process reads it.
    if (::geteuid() == 0) {
        const passwd* postgres = ::getpwnam("postgres");
        if (postgres == nullptr || !Chown(folder_, postgres) || !Chown(socketFolder(), postgres) ||
            !Chown(pwFile, postgres)) {
            error_ = QStringLiteral("cannot hand ") + folder_ + QStringLiteral(" to postgres");
            return false;
        }
    }
    if (!Run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-U"), user(),
              QStringLiteral("--pwfile=") + pwFile, QStringLiteral("--auth=scram-sha-256"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--no-sync")}))
        return false;
    QFile::remove(pwFile);
    // Set for the whole process before the first connection, as libpq looks it up when connecting.
    qputenv("PGPASSFILE", QFile::encodeName(passFile()));
    if (!Start())
        return false;
    const QString name = QStringLiteral("private-postgres-setup");
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(socketFolder());
        db.setPort(port());
        db.setUserName(user());
        // The test's database does not exist yet; initdb always makes one named postgres to
        // connect to.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error_ = db.lastError().text();
        } else {
            QSqlQuery q(db);
            made = q.exec(QStringLiteral("CREATE DATABASE ") + database());
            if (!made)
                error_ = q.lastError().text();
            db.close();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
    // inner block above.
    QSqlDatabase::removeDatabase(name);
    return made;
}

// Stops at the first statement that fails. Each one is committed by itself, so those before it
// stay in effect.
bool PrivatePostgres::Sql(const QStringList& statements) {
    const QString name = QStringLiteral("private-postgres-sql");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(socketFolder());
        db.setPort(port());
        db.setUserName(user());
        db.setDatabaseName(database());
        if (!db.open()) {
            error_ = db.lastError().text();
        } else {
            done = true;
            for (const QString& statement : statements) {
                QSqlQuery q(db);
                if (!q.exec(statement)) {
                    error_ = statement + QStringLiteral(": ") + q.lastError().text();
                    done = false;
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

// Appending keeps the owner's line. libpq takes the first line that matches, and with the first
// three fields as wildcards the user name picks it.
bool PrivatePostgres::AddUser(const QString& name, const QString& password) {
    QFile pass(passFile());
    if (!pass.open(QIODevice::Append) ||
        pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(name, password).toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write ") + passFile();
        return false;
    }
    pass.close();
    return Sql({QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(name, password)});
}

// With no TCP address the port only names the socket file in the socket folder. Turning fsync off
// trades safety in a system crash for speed, and "-w" waits until the server accepts connections.
bool PrivatePostgres::Start() {
    const QString options =
        QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -p %2 -c fsync=off")
            .arg(socketFolder())
            .arg(port());
    running_ = Run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-l"),
                    folder_ + QStringLiteral("/server.log"), QStringLiteral("-o"), options,
                    QStringLiteral("-w"), QStringLiteral("start")});
    return running_;
}

// Fast mode disconnects clients instead of waiting for them, so a store that still holds a
// connection cannot block the stop.
bool PrivatePostgres::Stop() {
    const bool stopped =
        Run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-m"),
             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    if (stopped)
        running_ = false;
    return stopped;
}

}  // namespace tqm::test
