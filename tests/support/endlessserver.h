// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An HTTP server on its own thread that answers every request with a head and then an endless
// body at full loopback speed, until the client goes away; and the process's resident memory,
// to show what a client holds of such an answer.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace vell::test {

class EndlessServer
{
public:
    explicit EndlessServer(QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
        : m_head(std::move(head))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    qint64 sent() const { return m_sent; }
    int accepted() const { return m_accepted; }
    // Turns this thread's event loop (which starts a transfer) until a client has connected,
    // then keeps the thread busy for `ms` as a slow interface would.
    void blockOnceConnected(int ms) const
    {
        QElapsedTimer clock;
        clock.start();
        while (m_accepted == 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(ms);
    }

private:
    void serve()
    {
        const QByteArray chunk(1 << 20, ' ');
        while (!m_stop) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            ++m_accepted;
            // A client that stops reading must not hold the thread past the end of the test.
            timeval wait { 0, 200'000 };
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            // The whole request first, body included, as a real server reads it.
            QByteArray request;
            char piece[4096];
            for (;;) {
                const qsizetype end = request.indexOf("\r\n\r\n");
                if (end >= 0) {
                    qsizetype length = 0;
                    for (const QByteArray &line : request.left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (request.size() >= end + 4 + length)
                        break;
                }
                const ssize_t n = ::recv(client, piece, sizeof piece, 0);
                if (n <= 0)
                    break;
                request.append(piece, n);
            }
            bool open = ::send(client, m_head.constData(), size_t(m_head.size()), MSG_NOSIGNAL) == m_head.size();
            while (open && !m_stop) {
                const ssize_t n = ::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
                open = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
                if (n > 0)
                    m_sent += n;
            }
            ::close(client);
        }
    }

    QByteArray m_head;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_sent { 0 };
    std::atomic<int> m_accepted { 0 };
    std::thread m_thread;
};

// VmRSS of this process in bytes, from /proc/self/status.
inline qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace vell::test
