// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace vell::backend {

// One running program per user. Ownership is a `flock` on a file beside the socket, which the
// kernel releases when the owner dies however it dies; only the owner ever touches the socket.
// A second launch hands its deep-link URLs to the owner over a local socket that only this
// user can open, and exits; the owner shows its main window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Owner, // no live instance: this one listens now
        HandedOver, // the running instance took the URLs
        Unreachable, // a live instance holds the lock but did not answer (stopped, hung): exit
    };
    // A launch message is written at once; a connection idle longer is dropped, and only a few
    // are served at a time (others are closed on arrival).
    static constexpr int IdleTimeoutMs = 1000;
    static constexpr int MaxConnections = 8;

    // `name` defaults to a socket in the user's runtime folder.
    explicit SingleInstance(QString name = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `urls` to the one that is.
    Outcome start(const QStringList &urls, int timeoutMs = 1500);
    // Tries to reach a running instance and give it `urls`. True when one took them.
    bool forwardToRunning(const QStringList &urls, int timeoutMs = 1500);
    // Takes the lock and listens. False when another instance holds the lock or the socket
    // cannot be made.
    bool listen();

    QString serverName() const { return m_name; }
    QString lockPath() const;
    bool isOwner() const { return m_lockFd >= 0; }
    int connectionCount() const { return m_connections; }
    static QString defaultName();

    // The URLs among `arguments` with one of `schemes` (the deep links of a launch).
    static QStringList deepLinks(const QStringList &arguments, const QStringList &schemes);

Q_SIGNALS:
    // Another launch happened; `urls` may be empty (a plain re-launch).
    void activated(const QStringList &urls);

private:
    bool lock();
    void accept();

    QString m_name;
    QLocalServer m_server;
    int m_lockFd = -1;
    int m_connections = 0;
};

} // namespace vell::backend
