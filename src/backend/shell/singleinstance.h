// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace vell::backend {

// One running program per user. A second launch hands its deep-link URLs to the first over a
// local socket that only this user can open, and exits; the first shows its main window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` defaults to a socket in the user's runtime folder.
    explicit SingleInstance(QString name = {}, QObject *parent = nullptr);

    // Tries to reach a running instance and give it `urls`. True when one took them.
    bool forwardToRunning(const QStringList &urls, int timeoutMs = 1500);
    // Becomes the running instance. False when the socket cannot be made.
    bool listen();

    QString serverName() const { return m_name; }
    static QString defaultName();

    // The URLs among `arguments` with one of `schemes` (the deep links of a launch).
    static QStringList deepLinks(const QStringList &arguments, const QStringList &schemes);

Q_SIGNALS:
    // Another launch happened; `urls` may be empty (a plain re-launch).
    void activated(const QStringList &urls);

private:
    void accept();

    QString m_name;
    QLocalServer m_server;
};

} // namespace vell::backend
