#pragma once

#include "platform/db/Connection.h"

#include <QString>

namespace vendrel::test {

// A throw-away PostgreSQL server on 127.0.0.1 for the server tests. Under
// ctest the cluster is started once for the whole run by a fixture and
// found through VENDREL_PG_DIR; a test program run by hand starts its own
// cluster and removes it when it ends.
class PgServer
{
public:
    static PgServer& instance();

    bool ok() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // "127.0.0.1,port", as the program names a server.
    QString serverName() const;
    QString user() const { return QStringLiteral("postgres"); }
    // The server's log, where its statement log goes too.
    QString logFile() const { return m_dir + QStringLiteral("/server.log"); }

    // Creates a new empty database with a unique name and returns the name.
    QString createDatabase(const QString& prefix = QStringLiteral("vt"));
    // Opens a connection to a database of this server.
    Connection connect(const QString& database) const;

    ~PgServer();

private:
    PgServer();
    int m_port = 0;
    bool m_own = false;
    QString m_dir;
    QString m_error;
};

// A PostgreSQL server of one test's own, on 127.0.0.1, for what the shared
// one must not see: a server that is killed, or databases under the fixed
// names the program gives them (DBOMR12). Removed when the object goes.
class PgCluster
{
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    bool ok() const { return m_port > 0; }
    QString error() const { return m_error; }
    QString serverName() const; // "127.0.0.1,port"
    Connection connect(const QString& database) const;
    // Creates a database of exactly this name (quoted: its case stays).
    bool createDatabase(const QString& name);
    // Ends the server at once, as a crash or a pulled cable would: open
    // connections break wherever they are.
    bool kill();
    // Stops the server if it runs (as an administrator's restart does:
    // every connection is ended) and starts it again on the same port.
    bool restart();

private:
    int m_port = 0;
    QString m_dir;
    QString m_error;
};

} // namespace vendrel::test

// Skips nothing: a server test fails when the server cannot be started, so
// that a broken machine shows up as a failure, not as silence.
#define VENDREL_REQUIRE_PG()                                                                                 \
    do {                                                                                                     \
        ASSERT_TRUE(::vendrel::test::PgServer::instance().ok())                                              \
            << ::vendrel::test::PgServer::instance().error().toStdString();                                  \
    } while (0)
