/*
 * Gives a test a real TCP peer on a loopback port chosen by the kernel. The constructor listens
 * and starts one thread, which takes connections one after another, reads a request, records it,
 * waits if told to, sends the prepared reply and closes. Check ok() before using url(), since a
 * failed setup leaves no thread and port 0. The two threads share the stop flag, which is atomic,
 * and the recorded requests, which the mutex guards; the reply, socket and port are settled before
 * the thread starts.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vendrel::test {

// A small HTTP server on 127.0.0.1 for the tests of the program's posts:
// it answers every request with one prepared reply and records what it got.
class LocalHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray extraHeaders; // "Name: value\r\n" lines
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        int delayMs = 0; // wait before answering
    };
    struct Request
    {
        QByteArray method, target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LocalHttpServer(Reply reply) : m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The port in addr is still 0, which asks the kernel for a free one; getsockname then
        // writes the chosen port back into addr. If a step fails, m_port stays 0 and ok() is
        // false.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_fd, 8) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~LocalHttpServer()
    {
        // The order matters: the flag ends the loop, the join waits for it, and only then may the
        // socket go, because serve() polls it until the end. A client silent in mid-request can
        // hold the join for up to 2 s.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }

    bool ok() const { return m_port > 0; }
    QString url(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    std::vector<Request> requests() const
    {
        // The copy is made under the lock, so the caller can read it while the server goes on
        // recording.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // A port on which nothing listens (the moment this is called).
    static int closedPort()
    {
        // The socket is bound to get a free port number but never listens, and is closed again
        // before the number is returned.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void serve()
    {
        while (!m_stop) {
            // Waiting in steps of 20 ms lets the loop see m_stop; a bare accept would block until
            // some client came.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) continue;
            handle(client);
            ::close(client);
        }
    }

    bool readMore(int client, QByteArray& data)
    {
        // The 2 s limit applies to each wait, not to the whole request. False means silence, an
        // error or a peer that has closed.
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, qsizetype(n));
        return true;
    }

    void handle(int client)
    {
        QByteArray data;
        qsizetype headerEnd = -1;
        // The search covers all data so far, so a blank line split between two reads is still
        // found. A client that stops before it is neither recorded nor answered.
        while ((headerEnd = data.indexOf("\r\n\r\n")) < 0)
            if (!readMore(client, data)) return;
        Request req;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = req.headers.value("content-length", "0").toLongLong();
        // The last read may already have brought part of the body; the 4 skips the blank line's
        // "\r\n\r\n".
        QByteArray body = data.mid(headerEnd + 4);
        // A body cut short is still recorded and answered, with the bytes that came.
        while (body.size() < length)
            if (!readMore(client, body)) break;
        req.body = body;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(req);
        }
        // Sleeping in steps of 10 ms lets the destructor cut a long delay short.
        for (int waited = 0; waited < m_reply.delayMs && !m_stop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QByteArray out = "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + m_reply.reason + "\r\n";
        out += "Content-Type: " + m_reply.contentType + "\r\n";
        out += m_reply.extraHeaders;
        out += "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL matters when the client has given up during the delay: the send then fails
        // instead of raising SIGPIPE, which would end the test program.
        out += m_reply.body;
        ::send(client, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
    }

    Reply m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

} // namespace vendrel::test
