// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/commands/commandtable.h"
#include "backend/commands/eventbus.h"
#include "backend/session/sessionkeychain.h"
#include "backend/shell/overlaycontrol.h"
#include "core/deployment.h"
#include "core/httpclient.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace vell::update {
class Updater;
}

namespace vell::backend {

class PlayerService;
class Tray;
class LockShortcut;

// The backend half of the process: the command table, the event bus and the shell services the
// interface uses. It runs without windows too (the CLI), where window commands find none.
class Backend : public QObject
{
    Q_OBJECT
public:
    explicit Backend(Deployment deployment, QObject *parent = nullptr);
    ~Backend() override;

    const Deployment &deployment() const { return m_deployment; }
    CommandTable &commands() { return m_commands; }
    EventBus &events() { return m_events; }
    HttpClient &http() { return m_http; }
    PlayerService &players() { return *m_players; }
    OverlayControl &overlay() { return m_overlayControl; }
    Tray *tray() const { return m_tray.get(); }
    update::Updater &updater() { return *m_updater; }

    // The two windows, once the interface has made them. Applies their policies.
    void attachWindows(QWindow *main, QWindow *overlay);
    QWindow *mainWindow() const { return m_overlayControl.mainWindow(); }
    QWindow *overlayWindow() const { return m_overlayControl.overlayWindow(); }

    // The set-up routine: tray, overlay placement, poller, lock shortcut. Runs once, before the
    // event loop. Returns an error text when the process must end.
    QString setUp();

    // Deep links: the schemes this program answers to, the URLs of this launch, and the ones
    // a later launch handed over (emitted to every window).
    QStringList urlSchemes() const;
    void setLaunchUrls(QStringList urls) { m_launchUrls = std::move(urls); }
    QStringList launchUrls() const { return m_launchUrls; }
    void deliverDeepLinks(const QStringList &urls);

    // Whether closing the main window ends the program: when there is no tray icon to bring it
    // back (no tray built, or no tray host on the desktop right now).
    bool closeQuits() const;

    // Another launch of the program (the reopen handler): bring the main window back.
    void reopen();

    // URL opener: the system's default handler, for the schemes the interface may open.
    static bool openerAllows(const QUrl &url);
    bool openUrl(const QUrl &url);

    // Process control: ends the event loop so the program can start its newly installed
    // executable in its place.
    void restart() { Q_EMIT restartRequested(); }

Q_SIGNALS:
    void quitRequested(int code);
    void restartRequested();

private:
    void registerCommands();

    Deployment m_deployment;
    // Destroyed in reverse: the players (and their poller) stop before the bus goes away.
    EventBus m_events;
    CommandTable m_commands;
    std::unique_ptr<PlayerService> m_players;
    OverlayControl m_overlayControl;
    SessionKeychain m_keychain;
    std::unique_ptr<Tray> m_tray;
    LockShortcut *m_shortcut = nullptr;
    HttpClient m_http;
    std::unique_ptr<update::Updater> m_updater;
    QStringList m_launchUrls;
};

} // namespace vell::backend
