// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/backend.h"

#include "backend/now_playing/playercommands.h"
#include "backend/now_playing/playerplatform.h"
#include "backend/now_playing/playerservice.h"
#include "backend/session/sessioncommands.h"
#include "backend/shell/identity.h"
#include "backend/shell/lockshortcut.h"
#include "backend/shell/tray.h"
#include "backend/shell/windows.h"
#include "backend/update/updater.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>

namespace vell::backend {

using namespace Qt::StringLiterals;

Backend::Backend(Deployment deployment, QObject *parent)
    : QObject(parent)
    , m_deployment(std::move(deployment))
    , m_players(std::make_unique<PlayerService>(makePlatformPlayers()))
    , m_overlayControl(nullptr, nullptr, &m_events)
    , m_http(m_deployment.httpOrigins())
    , m_updater(std::make_unique<update::Updater>(
          m_deployment.updaterEndpoint, m_deployment.updaterPublicKey, Identity::version()))
{
    registerCommands();
}

Backend::~Backend()
{
    // Workers may still be running a probe; let them end (at once) before the players go.
    m_players->shutDown();
    m_commands.pool()->waitForDone();
    m_players.reset();
    m_tray.reset();
}

void Backend::registerCommands()
{
    registerPlayerCommands(m_commands, *m_players);
    registerSessionCommands(m_commands, m_keychain);
    registerWindowCommands(m_commands, m_overlayControl);
    // The interface's quit entry. The reply goes out first; the loop ends on the next turn.
    m_commands.addSync(u"app_quit"_s, [this](const Json &) {
        QTimer::singleShot(0, this, [this] { Q_EMIT quitRequested(0); });
        return Reply::success();
    });
}

bool Backend::closeQuits() const
{
#ifdef Q_OS_MACOS
    return false; // the Dock icon brings the window back
#else
    // Without a tray icon nothing would bring a hidden main window back.
    return !m_tray || !Tray::hostAvailable();
#endif
}

void Backend::attachWindows(QWindow *main, QWindow *overlay)
{
    windows::applyMainPolicy(main);
    windows::applyOverlayPolicy(overlay);
    m_overlayControl.setMainWindow(main);
    m_overlayControl.setOverlayWindow(overlay);
    if (main) {
        new CloseToHide(main, [this, main] {
            if (closeQuits())
                Q_EMIT quitRequested(0);
            else
                main->hide();
        });
        // Ctrl+Q (⌘Q on macOS) in the main window, whatever has the focus inside it.
        new QuitKey(main, [this] { Q_EMIT quitRequested(0); });
    }
    // Closing the overlay is the same as switching it off: the tray and the interface follow.
    if (overlay)
        new CloseToHide(overlay, [this] { m_overlayControl.setOverlayVisible(false); });
}

QString Backend::setUp()
{
    // The tray needs the widgets application; without a tray host it stays hidden but works.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_tray = std::make_unique<Tray>(m_overlayControl, [this] { Q_EMIT quitRequested(0); });
    }
    m_overlayControl.resetOverlayPlacement();
    if (!m_players->startPoller(m_events))
        return u"cannot start the now-playing poller"_s;
    m_shortcut = installLockShortcut(m_overlayControl, this);
    return {};
}

QStringList Backend::urlSchemes() const
{
    return { u"mabblevell"_s, m_deployment.googleScheme() };
}

void Backend::deliverDeepLinks(const QStringList &urls)
{
    QStringList accepted;
    for (const QString &u : urls) {
        const QUrl url(u, QUrl::StrictMode);
        if (url.isValid() && urlSchemes().contains(url.scheme(), Qt::CaseInsensitive))
            accepted << u;
    }
    if (accepted.isEmpty())
        return;
    Json payload = Json::array();
    for (const QString &u : accepted)
        payload.push_back(toStd(u));
    m_events.emitAll(u"vell:deep-link"_s, payload);
}

void Backend::reopen()
{
    m_overlayControl.showMainWindow();
}

bool Backend::openerAllows(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"mailto" || scheme == u"tel" || scheme == u"x-apple.systempreferences";
}

bool Backend::openUrl(const QUrl &url)
{
    if (!openerAllows(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace vell::backend
