/*
 * Listens on a free loopback port and copies bytes both ways between each client and the server.
 * One thread accepts, and each accepted connection gets a thread running relay(). The test's
 * thread arms a trigger under m_mutex, and the first relay thread to receive client bytes holding
 * that text clears it and acts, so one arming affects one connection. The atomic flags carry
 * progress back to the test and tell the threads to stop.
 */
#include "support/CuttingRelay.h"

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vendrel::test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// send() may take only part of the data: if it takes 40000 of 65536 bytes, the loop sends the
// remaining 25536. MSG_NOSIGNAL makes a closed peer an ordinary failure instead of a SIGPIPE that
// would end the test program.
bool sendAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

CuttingRelay::CuttingRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0) return;
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Port 0 lets the system choose a free port, which getsockname() then reads back. On an early
    // return m_port stays 0, so ok() is false and no thread was started.
    sockaddr_in a = loopback(0);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 16) != 0)
        return;
    socklen_t len = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CuttingRelay::~CuttingRelay()
{
    // The flag goes first so that loops woken by the shutdown see it. The acceptor is joined
    // before m_relays is walked, because it is the thread that appends to that vector.
    m_stopping = true;
    if (m_listener >= 0) ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptor.joinable()) m_acceptor.join();
    if (m_listener >= 0) ::close(m_listener);
    for (std::thread& t : m_relays)
        t.join();
}

QString CuttingRelay::serverName() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
}

void CuttingRelay::cutAt(const QByteArray& text, Cut when)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trigger = text;
    m_when = when;
    m_cutDone = false;
}

void CuttingRelay::holdAt(const QByteArray& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdTrigger = text;
    m_released = false;
}

void CuttingRelay::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        // The 100 ms limit makes the loop look at m_stopping again even when nobody connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        m_relays.emplace_back([this, client] { relay(client); });
    }
}

void CuttingRelay::relay(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(m_serverPort);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        return;
    }
    char buffer[65536];
    bool open = true;
    while (open && !m_stopping) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        for (int side = 0; side < 2 && open; ++side) {
            if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int from = side == 0 ? client : server;
            const int to = side == 0 ? server : client;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            if (side == 0) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_holdTrigger.isEmpty() && QByteArray::fromRawData(buffer, n).contains(m_holdTrigger)) {
                    m_holdTrigger.clear();
                    // The lock is dropped while waiting, so other connections keep flowing and the
                    // test can still call cutAt(). It is taken again afterwards because the same
                    // message may also match the cut trigger.
                    lock.unlock();
                    m_holding = true;
                    while (!m_released && !m_stopping)
                        ::usleep(10000);
                    m_holding = false;
                    lock.lock();
                }
                if (!m_trigger.isEmpty() && QByteArray::fromRawData(buffer, n).contains(m_trigger)) {
                    const Cut when = m_when;
                    m_trigger.clear();
                    lock.unlock();
                    if (when == Cut::AfterTheServersAnswer) {
                        sendAll(server, buffer, n);
                        // The server's answer comes and goes nowhere.
                        pollfd answer{server, POLLIN, 0};
                        if (::poll(&answer, 1, 10000) > 0) ::recv(server, buffer, sizeof buffer, 0);
                    }
                    // Set only after the answer has arrived or ten seconds have passed, so a test
                    // that sees cut() need not wait for the server again.
                    m_cutDone = true;
                    open = false;
                    break;
                }
            }
            if (!sendAll(to, buffer, n)) open = false;
        }
    }
    ::close(client);
    ::close(server);
}

} // namespace vendrel::test
