#include "pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace zr58::test {

namespace {

// Generous: a busy machine may take long to make a cluster or to start a server, and a
// wait ends as soon as the awaited thing happened anyway.
constexpr int kToolWaitMs = 180000;
constexpr int kPgCtlWaitS = 150;

// The server refuses to run as root: then its programs run as this system user.
constexpr char kServerUser[] = "postgres";

bool runningAsRoot() {
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

bool handToServerUser(const QString& path) {
#ifdef Q_OS_UNIX
    const passwd* user = ::getpwnam(kServerUser);
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// Who made a server's folder: "<pid> <start time>" (field 22 of /proc/<pid>/stat), so that
// a later process with the same pid is not taken for it.
QByteArray processStamp(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces: the fields count from after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? pid.toLatin1() + ' ' + fields.at(19) : QByteArray();
}

const QString kOwnerFile = QStringLiteral("owner");
const QString kFolderPattern = QStringLiteral("zr58pg-*");

}  // namespace

QString sqlIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString sqlLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

PgServer::PgServer() : PgServer(Options{}) {}

// A socket's path must stay under about 100 bytes: the folder is short and under /tmp.
PgServer::PgServer(Options options)
    : m_options(std::move(options)), m_dir(QStringLiteral("/tmp/zr58pg-XXXXXX")), m_bin(binDir()) {
    if (m_options.loopback) m_port = QRandomGenerator::global()->bounded(20000, 60000);
}

PgServer::~PgServer() {
    if (m_running && !stop()) {
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-D"), dataDir(), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("-t"),
                 QString::number(kPgCtlWaitS)},
                kToolWaitMs);
    }
}

QString PgServer::binDir() {
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (config.waitForFinished(30000) && config.exitStatus() == QProcess::NormalExit &&
        config.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        // Debian's pg_config of the client package names /usr/bin, which has no initdb.
        if (QFileInfo(dir + QLatin1String("/initdb")).isExecutable()) return dir;
    }
    const QString debian = QStringLiteral("/usr/lib/postgresql/15/bin");
    if (QFileInfo(debian + QLatin1String("/initdb")).isExecutable()) return debian;
    return {};
}

QString PgServer::dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
QString PgServer::logFile() const { return m_dir.filePath(QStringLiteral("server.log")); }

QString PgServer::log() const {
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QProcessEnvironment PgServer::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("PG"))) environment.remove(name);
    }
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("60"));
    return environment;
}

PgServer::Run PgServer::runTool(const QString& tool, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment());
    // The server's user must be able to stand in the working folder.
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = m_bin + QLatin1Char('/') + tool;
    if (runningAsRoot() && tool != QLatin1String("psql")) {
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QString::fromLatin1(kServerUser),
                                  QStringLiteral("--"), program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {false,
                tool + QLatin1String(" did not end: ") + QString::fromLocal8Bit(process.readAll())};
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

bool PgServer::fail(const QString& what, const QString& output) {
    m_error = what + QLatin1String(":\n") + output;
    const QString serverLog = log();
    if (!serverLog.isEmpty()) m_error += QLatin1String("\nserver log:\n") + serverLog;
    return false;
}

// A test that was killed (a timeout, a crash) could not stop its server: the next server
// of any test stops such orphans and removes their folders, so that none pile up.
void PgServer::stopOrphans() {
    static bool done = false;
    if (done) return;
    done = true;
    const QDir tmp(QStringLiteral("/tmp"));
    for (const QString& name : tmp.entryList({kFolderPattern}, QDir::Dirs | QDir::NoSymLinks)) {
        const QString folder = tmp.filePath(name);
        if (folder == m_dir.path()) continue;
        QFile owner(folder + QLatin1Char('/') + kOwnerFile);
        // A folder without its owner is being made, or is none of ours.
        if (!owner.open(QIODevice::ReadOnly)) continue;
        const QByteArray stamp = owner.readAll().trimmed();
        const QString pid = QString::fromLatin1(stamp.split(' ').value(0));
        if (pid.isEmpty() || processStamp(pid) == stamp) continue;
        owner.close();
        // Tests that start at once all find the orphan: the one whose rename takes it stops
        // and removes it, and no two remove one folder at the same time.
        const QString claimed = tmp.filePath(QStringLiteral("zr58-removing-") + name);
        if (!QDir().rename(folder, claimed)) continue;
        if (QFile::exists(claimed + QLatin1String("/data/postmaster.pid"))) {
            runTool(QStringLiteral("pg_ctl"),
                    {QStringLiteral("stop"), QStringLiteral("-D"), claimed + QLatin1String("/data"),
                     QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                     QStringLiteral("-t"), QString::number(kPgCtlWaitS)},
                    kToolWaitMs);
        }
        QDir(claimed).removeRecursively();
    }
}

bool PgServer::initialise() {
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral(
            "no PostgreSQL server: initdb is neither in pg_config --bindir nor in "
            "/usr/lib/postgresql/15/bin (Debian: apt-get install postgresql, or run "
            "scripts/deps.sh)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder under /tmp: ") + m_dir.errorString();
        return false;
    }
    QFile owner(m_dir.filePath(kOwnerFile));
    if (!owner.open(QIODevice::WriteOnly) ||
        owner.write(processStamp(QString::number(QCoreApplication::applicationPid()))) <= 0) {
        m_error =
            QStringLiteral("the folder's owner file cannot be written: ") + owner.errorString();
        return false;
    }
    owner.close();
    stopOrphans();
    if (runningAsRoot() && !handToServerUser(m_dir.path())) {
        m_error = QStringLiteral(
            "running as root, but the folder cannot be handed to the "
            "system user \"postgres\" that the server would run as");
        return false;
    }
    const Run init = runTool(
        QStringLiteral("initdb"),
        {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), superuser(), QStringLiteral("-A"),
         QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
        kToolWaitMs);
    if (!init.ok) return fail(QStringLiteral("initdb failed"), init.output);
    // Members of password_login give their password; everyone else is trusted.
    QFile hba(dataDir() + QLatin1String("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all +password_login scram-sha-256\n"
                  "local all all trust\n"
                  "host all +password_login 127.0.0.1/32 scram-sha-256\n"
                  "host all all 127.0.0.1/32 trust\n") < 0) {
        return fail(QStringLiteral("pg_hba.conf cannot be written"), hba.errorString());
    }
    m_initialised = true;
    return true;
}

bool PgServer::start() {
    if (m_running) return true;
    if (!m_initialised && !initialise()) return false;
    for (int attempt = 0;; ++attempt) {
        QStringList settings{
            QStringLiteral("-k %1").arg(m_dir.path()),
            QStringLiteral("-p %1").arg(m_port),
            QStringLiteral("-c listen_addresses=%1")
                .arg(m_options.loopback ? QStringLiteral("127.0.0.1") : QStringLiteral("''")),
            QStringLiteral("-c password_encryption=scram-sha-256"),
        };
        if (!m_options.durable) {
            settings << QStringLiteral("-c fsync=off")
                     << QStringLiteral("-c synchronous_commit=off")
                     << QStringLiteral("-c full_page_writes=off");
        }
        for (const QString& setting : m_options.settings)
            settings << QStringLiteral("-c ") + setting;
        const Run run = runTool(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("start"), QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
             logFile(), QStringLiteral("-w"), QStringLiteral("-t"), QString::number(kPgCtlWaitS),
             QStringLiteral("-o"), settings.join(QLatin1Char(' '))},
            kToolWaitMs);
        if (run.ok) break;
        // Another program took the loopback port: the first start tries a few others.
        const bool portTaken = log().contains(QLatin1String("could not bind")) ||
                               log().contains(QLatin1String("could not create any TCP/IP"));
        if (!(m_options.loopback && portTaken && attempt < 10 && !m_startedOnce)) {
            return fail(QStringLiteral("pg_ctl start failed"), run.output);
        }
        m_port = QRandomGenerator::global()->bounded(20000, 60000);
    }
    m_running = true;
    if (!m_startedOnce) {
        m_startedOnce = true;
        if (!sql(QStringLiteral("CREATE ROLE password_login NOLOGIN"))) {
            stop();
            return false;
        }
    }
    return true;
}

bool PgServer::stop() {
    if (!m_running) return true;
    const Run run = runTool(QStringLiteral("pg_ctl"),
                            {QStringLiteral("stop"), QStringLiteral("-D"), dataDir(),
                             QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                             QStringLiteral("-t"), QString::number(kPgCtlWaitS)},
                            kToolWaitMs);
    if (!run.ok) return fail(QStringLiteral("pg_ctl stop failed"), run.output);
    m_running = false;
    return true;
}

QString PgServer::url(const QString& database, const QString& user) const {
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(user.isEmpty() ? superuser() : user)),
             QString::fromLatin1(QUrl::toPercentEncoding(database)),
             QString::fromLatin1(QUrl::toPercentEncoding(m_dir.path(), "/")),
             QString::number(m_port));
}

QString PgServer::loopbackUrl(const QString& database, const QString& user) const {
    if (!m_options.loopback) return {};
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(user.isEmpty() ? superuser() : user)),
             QString::number(m_port), QString::fromLatin1(QUrl::toPercentEncoding(database)));
}

std::optional<QString> PgServer::sql(const QString& statements, const QString& database) {
    if (!m_running) {
        m_error = QStringLiteral("the server is not running");
        return std::nullopt;
    }
    const Run run = runTool(
        QStringLiteral("psql"),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
         m_dir.path(), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"),
         superuser(), QStringLiteral("-d"), database, QStringLiteral("-c"), statements},
        kToolWaitMs);
    if (!run.ok) {
        m_error = QStringLiteral("psql failed on \"%1\":\n%2").arg(statements, run.output);
        return std::nullopt;
    }
    QString rows = run.output;
    if (rows.endsWith(QLatin1Char('\n'))) rows.chop(1);
    return rows;
}

bool PgServer::createDatabase(const QString& name, const QString& owner) {
    QString statement = QStringLiteral("CREATE DATABASE ") + sqlIdentifier(name);
    if (!owner.isEmpty()) statement += QStringLiteral(" OWNER ") + sqlIdentifier(owner);
    return sql(statement).has_value();
}

bool PgServer::createRole(const QString& name, const QString& password) {
    QString statement =
        QStringLiteral("CREATE ROLE ") + sqlIdentifier(name) + QStringLiteral(" LOGIN");
    if (!password.isEmpty()) {
        statement += QStringLiteral(" PASSWORD ") + sqlLiteral(password) +
                     QStringLiteral(" IN ROLE password_login");
    }
    return sql(statement).has_value();
}

}  // namespace zr58::test
