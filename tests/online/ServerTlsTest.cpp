// A branch's code is the password of its login: it must reach the school's
// server and no other. With TLS on (install.ini's sslmode and sslrootcert)
// the program accepts only a server whose certificate the school's
// authority signed, and only SCRAM with channel binding, so a server that
// asks for the password in clear, or one without TLS, gets nothing. The
// certificates are made as docs/stations.md makes them.

#include "core/Database.h"
#include "core/InstallSettingsCheck.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// The one password behind every login here: SetUp gives it to role b5, branchLogin sends it, and
// the install.ini test writes it as ServerPassword. A refused login in these tests therefore
// cannot come from a wrong password. It is spliced into SQL between apostrophes, so it must not
// contain one.
const QString Code = QStringLiteral("7KQ2-M9XP-TA4H-3RWE-NB8C");

// Runs in the given folder, so the arguments can name keys and certificates without a path. A
// failure is recorded here with openssl's own error text, and the returned false lets SetUp stop,
// since the later steps need the files of the earlier ones.
bool openssl(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    // The exit code means something only after a normal exit, so that is checked first. A program
    // that cannot start, or runs longer than a minute, also counts as a failure.
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(done) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return done;
}

// A file the server reads: its own, as the server's files must be.
bool placeForServer(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so a file left at the target would make the copy fail.
    QFile::remove(to);
    if (!QFile::copy(from, to)) return false;
    // PostgreSQL refuses a private key that other accounts can read, so only the owner keeps
    // access.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    // PostgreSQL does not run as root. When the test does, the copy would belong to root and the
    // server could not read it, so it is handed to the postgres account. Without such an account
    // the file stays as it is.
    if (::geteuid() == 0)
        if (const passwd* pg = ::getpwnam("postgres"))
            return ::chown(QFile::encodeName(to).constData(), pg->pw_uid, pg->pw_gid) == 0;
    return true;
}

// A server that answers a TLS request with "no", then records whatever the
// client sends after it.
class ServerWithoutTls
{
public:
    ServerWithoutTls()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname then tells
        // which. If bind or listen fails, no thread starts and the port stays 0.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_listener, 4) != 0)
            return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            // The wait for a client ends after 30 seconds, so joining the thread returns even when
            // nobody connects.
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) return;
            const int client = ::accept(m_listener, nullptr, nullptr);
            char buffer[4096];
            // PostgreSQL's TLS request is eight bytes long. MSG_WAITALL collects them all even if
            // they arrive in pieces, so none of them can end up in m_after.
            ssize_t n = ::recv(client, buffer, 8, MSG_WAITALL);
            if (n > 0) m_request = QByteArray(buffer, int(n));
            ::send(client, "N", 1, MSG_NOSIGNAL);
            // Reading goes on until the client closes or stays silent for two seconds; each piece
            // that arrives starts the two seconds again.
            pollfd more{client, POLLIN, 0};
            while (::poll(&more, 1, 2000) > 0 && (n = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                m_after += QByteArray(buffer, int(n));
            ::close(client);
        });
    }
    // The thread still uses the listener, so it is joined before the socket is closed. After
    // wait() there is nothing left to join.
    ~ServerWithoutTls()
    {
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ::close(m_listener);
    }
    QString serverName() const { return QStringLiteral("127.0.0.1,%1").arg(m_port); }
    // Call this before request() or sentAfterRefusal(): the thread fills both without a lock, and
    // only the join makes them complete and readable here.
    void wait()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    QByteArray request() const { return m_request; }
    QByteArray sentAfterRefusal() const { return m_after; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_request, m_after;
};

// SetUp prepares certificates, settings and the login b5, but the running server takes up the TLS
// settings only at a reload. Each test therefore calls letBranchIn before its first login as b5.
class ServerTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        superuser = server.connect(QStringLiteral("postgres"));
        ASSERT_TRUE(superuser.isOpen());
        dataDir = rowTexts(superuser, "SHOW data_directory").value(0);
        ASSERT_FALSE(dataDir.isEmpty());
        ASSERT_TRUE(work.isValid());
        // The school's certificate authority and the server's certificate, as docs/stations.md makes them.
        const QString folder = work.path();
        ASSERT_TRUE(openssl(folder, {"req", "-new", "-x509", "-days", "3650", "-nodes", "-subj",
                                     "/CN=School root", "-keyout", "root.key", "-out", "root.crt"}));
        // With verify-full the client also compares the host it connects to with the certificate,
        // so the address is entered as an IP name.
        ASSERT_TRUE(
            openssl(folder, {"req", "-new", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                             "subjectAltName=IP:127.0.0.1", "-keyout", "server.key", "-out", "server.csr"}));
        // Signing drops the extensions of a request unless told to copy them; the certificate
        // would then lack its IP entry.
        ASSERT_TRUE(openssl(folder, {"x509", "-req", "-in", "server.csr", "-days", "825", "-CA", "root.crt",
                                     "-CAkey", "root.key", "-CAcreateserial", "-copy_extensions", "copy",
                                     "-out", "server.crt"}));
        // Someone else's authority.
        ASSERT_TRUE(openssl(folder, {"req", "-new", "-x509", "-days", "30", "-nodes", "-subj",
                                     "/CN=Other root", "-keyout", "other.key", "-out", "other.crt"}));
        ASSERT_TRUE(placeForServer(work.filePath("server.crt"), dataDir + "/server.crt"));
        ASSERT_TRUE(placeForServer(work.filePath("server.key"), dataDir + "/server.key"));
        // ALTER SYSTEM cannot run in a transaction block, so each setting is a statement of its
        // own. The file names are relative to the data directory, where the two files were just
        // placed.
        for (const char* sql : {"ALTER SYSTEM SET ssl = on", "ALTER SYSTEM SET ssl_cert_file = 'server.crt'",
                                "ALTER SYSTEM SET ssl_key_file = 'server.key'"})
            ASSERT_TRUE(rowTexts(superuser, sql).isEmpty());
        rowTexts(superuser, "CREATE ROLE b5 LOGIN PASSWORD '" + Code + "'");
    }

    // The server asks the branch's login for its password so.
    void letBranchIn(const QString& method)
    {
        QFile hba(dataDir + "/pg_hba.conf");
        ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The superuser keeps its trust lines, so the probes below get in whatever the method. b5
        // has only a hostssl line: without TLS no line matches and the server turns it away.
        hba.write(QStringLiteral("local all all trust\nhost all postgres 127.0.0.1/32 trust\n"
                                 "hostssl all b5 127.0.0.1/32 %1\n")
                      .arg(method)
                      .toUtf8());
        // Closing writes out the buffered text, which must be on disk before the server reads it
        // again.
        hba.close();
        // A setting changed with the reload shows when a new connection has it.
        const int mark = ++reloads;
        rowTexts(superuser,
                 QStringLiteral("ALTER SYSTEM SET log_min_duration_statement = %1").arg(100000 + mark));
        // This only signals the server and returns at once, hence the polling below, with 200
        // pauses of 50 ms, about ten seconds.
        rowTexts(superuser, "SELECT pg_reload_conf()");
        for (int i = 0; i < 200; ++i) {
            const Connection probe = server.connect(QStringLiteral("postgres"));
            // The mark differs per call, so an earlier reload cannot pass for this one: the first
            // call waits for 100001ms, the second for 100002ms. Counting starts at 1 because
            // PostgreSQL would show 100000 ms as 100s.
            if (rowTexts(probe, "SELECT current_setting('log_min_duration_statement')") ==
                QStringList{QStringLiteral("%1ms").arg(100000 + mark)})
                return;
            QThread::msleep(50);
        }
        FAIL() << "the server did not reload its configuration";
    }

    Connection branchLogin(const ServerTls& tls, QString* refusal, const QString& where = {})
    {
        return Connection::openPostgres(where.isEmpty() ? server.serverName() : where,
                                        QStringLiteral("postgres"), QStringLiteral("b5"), Code, refusal, 10,
                                        ServerTimeouts::exchange(), tls);
    }

    // Members are destroyed in reverse order, so the superuser's connection goes before the server
    // it belongs to.
    PgCluster server;
    Connection superuser;
    QString dataDir;
    QTemporaryDir work;
    int reloads = 0;
};

TEST_F(ServerTlsTest, TheCodeGoesOnlyToTheSchoolsServerOverTls)
{
    const ServerTls school{QStringLiteral("verify-full"), work.filePath("root.crt")};
    QString refusal;

    letBranchIn("scram-sha-256");
    // This login must succeed first: it shows that certificate, role and password fit, so the
    // refusals below have other causes.
    const Connection in = branchLogin(school, &refusal);
    ASSERT_TRUE(in.isOpen()) << refusal.toStdString();
    EXPECT_EQ(rowTexts(in, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), QStringList{"true"});
    // Server, login and password are unchanged and only the trusted root differs, so the handshake
    // itself must fail.
    EXPECT_FALSE(branchLogin({QStringLiteral("verify-full"), work.filePath("other.crt")}, &refusal).isOpen())
        << "a certificate the school's authority did not sign";
    EXPECT_TRUE(refusal.contains("certificate verify failed")) << refusal.toStdString();

    // A server that asks for the password in clear: without the school's
    // settings the code goes to it; with them nothing does.
    letBranchIn("password");
    EXPECT_FALSE(branchLogin(school, &refusal).isOpen());
    EXPECT_TRUE(refusal.contains("channel binding required")) << refusal.toStdString();
    // Without a root certificate the server's identity is not checked, yet the demand for channel
    // binding alone still stops the login.
    EXPECT_FALSE(branchLogin({QStringLiteral("require"), {}}, &refusal).isOpen()) << "TLS on, no authority";
    EXPECT_TRUE(refusal.contains("channel binding required")) << refusal.toStdString();
    // The counterpart to the refusals above: this server does accept the code in clear, so it was
    // the client that broke off.
    EXPECT_TRUE(branchLogin({QStringLiteral("prefer"), {}}, &refusal).isOpen())
        << "what a station without TLS does: it sent the code in clear. " << refusal.toStdString();

    // A server without TLS hears the request for it and nothing more: no
    // login name, no code.
    ServerWithoutTls fake;
    EXPECT_FALSE(branchLogin(school, &refusal, fake.serverName()).isOpen());
    fake.wait();
    EXPECT_TRUE(refusal.contains("does not support SSL")) << refusal.toStdString();
    EXPECT_EQ(fake.request().size(), 8) << "the TLS request";
    EXPECT_TRUE(fake.sentAfterRefusal().isEmpty()) << fake.sentAfterRefusal().toStdString();
}

// install.ini's TLS settings reach every server connection the program
// opens, and wrong ones are refused before any connection is tried.
TEST_F(ServerTlsTest, InstallIniTakesTheTlsSettings)
{
    TempProgramFolder home;
    const auto writeIni = [&](const QString& server) {
        home.writeInstallIni(QStringLiteral("[Installation]\nDBKIND=1\n[Server]\nDefaultServer=%1\nsslmode = "
                                            "verify-full\nsslrootcert=%2\n[Credentials]\nServerUser=b5\n"
                                            "ServerPassword=%3\n")
                                 .arg(server, work.filePath("root.crt"), Code));
    };
    writeIni(server.serverName());
    EXPECT_TRUE(checkInstallSettings(home.path()).ok());
    EXPECT_EQ(home.state().install.sslMode, QStringLiteral("verify-full"));
    // The target names only a kind and a database, so server, login and TLS settings have to come
    // from the installation's settings.
    const auto open = [] {
        ConnectionTarget target;
        target.kind = DbServer;
        target.name = QStringLiteral("postgres");
        return database().open(target);
    };
    letBranchIn("scram-sha-256");
    auto in = open();
    ASSERT_TRUE(in.ok()) << in.error().description.toStdString();
    EXPECT_EQ(rowTexts(*in, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), QStringList{"true"});
    letBranchIn("password");
    // The install.ini is the same as for the successful open; only the server's method has
    // changed.
    auto refused = open();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().description.contains("channel binding required"))
        << refused.error().description.toStdString();

    // Each row pairs a faulty file with a piece of text its refusal must contain: an unknown mode,
    // a root certificate that does not exist, and a path with a semicolon, where the refusal must
    // quote that character.
    const struct
    {
        const char* lines;
        const char* refusal;
    } wrong[] = {
        {"[Server]\nsslmode=verify\n", "sslmode"},
        {"[Server]\nsslmode=require\nsslrootcert=/nowhere/root.crt\n", "sslrootcert"},
        {"[Server]\nsslmode=require\nsslrootcert=/tmp/a;b.crt\n", "\";\""},
    };
    for (const auto& w : wrong) {
        home.writeInstallIni(QString::fromLatin1(w.lines));
        const Status checked = checkInstallSettings(home.path());
        ASSERT_FALSE(checked.ok()) << w.lines;
        EXPECT_TRUE(checked.error().description.contains(QLatin1String(w.refusal)))
            << checked.error().description.toStdString();
    }
}

} // namespace
