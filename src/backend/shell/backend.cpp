// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/backend.h"

#include "backend/now_playing/playercommands.h"
#include "backend/now_playing/playerplatform.h"
#include "backend/now_playing/playerservice.h"
#include "backend/shell/windows.h"

#include <QDesktopServices>

namespace vell::backend {

using namespace Qt::StringLiterals;

Backend::Backend(Deployment deployment, QObject *parent)
    : QObject(parent), m_deployment(std::move(deployment)), m_http(m_deployment.httpOrigins())
{
    registerCommands();
}

Backend::~Backend() = default;

void Backend::registerCommands()
{ }

void Backend::attachWindows(QWindow *main, QWindow *overlay)
{
    m_main = main;
    m_overlay = overlay;
    windows::applyMainPolicy(main);
    windows::applyOverlayPolicy(overlay);
    if (main)
        new CloseToHide(main, [main] { main->hide(); });
    if (overlay)
        new CloseToHide(overlay, [overlay] { overlay->hide(); });
}

QString Backend::setUp()
{
    m_players->startPoller(m_events);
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

void Backend::showMainWindow()
{
    if (!m_main)
        return;
    if (m_main->windowStates() & Qt::WindowMinimized)
        m_main->setWindowStates(m_main->windowStates() & ~Qt::WindowMinimized);
    m_main->show();
    m_main->raise();
    m_main->requestActivate();
}

void Backend::reopen()
{
    showMainWindow();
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
