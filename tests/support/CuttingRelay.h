#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vendrel::test {

// A TCP relay on 127.0.0.1 between the program and a server, which breaks
// one connection where a test wants it broken: when a client message holding
// a given text passes, either before the server sees it (the statement never
// ran) or after the server has answered it, with the answer kept from the
// client (the server did the work; the client cannot know). Then it relays
// again as before, new connections too. It can also hold a client message
// back (a login's last message of its handshake) until the test lets it go.
class CuttingRelay
{
public:
    enum class Cut
    {
        BeforeTheServer,
        AfterTheServersAnswer
    };

    explicit CuttingRelay(int serverPort);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "127.0.0.1,port", as the program names a server.
    QString serverName() const;

    // The next client message holding `text` breaks its connection.
    void cutAt(const QByteArray& text, Cut when);
    // Whether the armed cut has happened.
    bool cut() const { return m_cutDone.load(); }

    // The next client message holding `text` waits in the relay, its
    // connection open, until release(); then it goes on to the server.
    void holdAt(const QByteArray& text);
    // Whether a message is being held now.
    bool holding() const { return m_holding.load(); }
    void release() { m_released = true; }

private:
    void acceptLoop();
    void relay(int client);

    int m_serverPort = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_cutDone{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
    QByteArray m_holdTrigger;
    std::mutex m_mutex;
    QByteArray m_trigger;
    Cut m_when = Cut::BeforeTheServer;
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;
};

} // namespace vendrel::test
