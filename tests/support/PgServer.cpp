/*
 * Runs PostgreSQL servers for tests by handing a cluster folder to a bash script that starts,
 * stops or restarts it; the port comes back through a file named port in that folder. PgServer is
 * a single instance for the program, on a cluster found through the environment or on its own,
 * while each PgCluster starts and stops one for itself. A port of 0 means there is no usable
 * server, with the reason kept in m_error.
 */
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <unistd.h>

namespace vendrel::test {

namespace {
QString script()
{
    return QStringLiteral(VENDREL_PGCLUSTER_SCRIPT);
}

int readPort(const QString& dir)
{
    QFile f(dir + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return QString::fromLatin1(f.readAll()).trimmed().toInt();
}
// Starts a cluster in the folder; its port, or 0 with the reason.
int startCluster(const QString& dir, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), dir});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error =
            QStringLiteral("could not start PostgreSQL: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return 0;
    }
    const int port = readPort(dir);
    if (port <= 0) *error = QStringLiteral("PostgreSQL started without a port file in ") + dir;
    return port;
}

} // namespace

PgServer& PgServer::instance()
{
    static PgServer server;
    return server;
}

PgServer::PgServer()
{
    const QString shared = qEnvironmentVariable("VENDREL_PG_DIR");
    if (!shared.isEmpty()) {
        m_dir = shared;
        m_port = readPort(shared);
        // A shared folder without a usable port falls through to a cluster of this program's own.
        // On this return m_own is still false, so the destructor leaves the shared server running.
        if (m_port > 0) return;
    }
    m_own = true;
    m_dir = QDir::tempPath() + QStringLiteral("/vendrel-pg-%1").arg(::getpid());
    m_port = startCluster(m_dir, &m_error);
}

PgServer::~PgServer()
{
    if (m_own && !m_dir.isEmpty()) {
        const QByteArray cmd = "bash '" + script().toLocal8Bit() + "' stop '" + m_dir.toLocal8Bit() + "'";
        [[maybe_unused]] int rc = std::system(cmd.constData());
    }
}

QString PgServer::serverName() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
}

QString PgServer::createDatabase(const QString& prefix)
{
    // PostgreSQL folds unquoted names to lower case, so the name is lowered first: prefix Vt gives
    // something like vt_0f3a91c27be4, and the name returned is the one created.
    const QString name =
        (prefix + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12)).toLower();
    Connection admin = connect(QStringLiteral("postgres"));
    if (!admin.isOpen()) return {};
    {
        QSqlQuery q(admin.database());
        if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name))) return {};
    }
    admin.close();
    return name;
}

Connection PgServer::connect(const QString& database) const
{
    return Connection::openPostgres(serverName(), database, user(), QString(), nullptr, 10);
}

PgCluster::PgCluster()
{
    QTemporaryDir place(QDir::tempPath() + QStringLiteral("/vendrel-pgown-XXXXXX"));
    // The folder must outlast this local object, since the cluster lives in it until the
    // destructor stops it.
    place.setAutoRemove(false);
    m_dir = place.path();
    m_port = startCluster(m_dir, &m_error);
}

PgCluster::~PgCluster()
{
    QProcess p;
    p.start(QStringLiteral("bash"), {script(), QStringLiteral("stop"), m_dir});
    p.waitForFinished(60000);
}

QString PgCluster::serverName() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
}

Connection PgCluster::connect(const QString& database) const
{
    return Connection::openPostgres(serverName(), database, QStringLiteral("postgres"), QString(), nullptr,
                                    10);
}

bool PgCluster::createDatabase(const QString& name)
{
    Connection admin = connect(QStringLiteral("postgres"));
    if (!admin.isOpen()) return false;
    QSqlQuery q(admin.database());
    const bool made = q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    if (!made) m_error = q.lastError().text();
    q.finish();
    admin.close();
    return made;
}

bool PgCluster::kill()
{
    QProcess p;
    // With bash -c the first argument after the command text becomes $0, here the cluster's
    // folder. sort -V with tail picks the highest installed version, and root switches to the
    // postgres user because pg_ctl refuses to run as root. Immediate mode skips the clean
    // shutdown, so the next start goes through crash recovery.
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1); "
                            "if [ \"$(id -u)\" -eq 0 ]; then runuser -u postgres -- "
                            "\"$bin/pg_ctl\" -D \"$0/data\" -m immediate -w stop; else "
                            "\"$bin/pg_ctl\" -D \"$0/data\" -m immediate -w stop; fi"),
             m_dir});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

bool PgCluster::restart()
{
    QProcess p;
    p.start(QStringLiteral("bash"), {script(), QStringLiteral("restart"), m_dir});
    const bool done =
        p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!done) m_error = QString::fromLocal8Bit(p.readAllStandardError());
    return done;
}

} // namespace vendrel::test
