// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/root/interface.h"

#include "interface/account/browserflows.h"
#include "interface/account/deeplinkwaiter.h"
#include "interface/account/errorreports.h"
#include "interface/account/profilestore.h"
#include "interface/account/screentrace.h"
#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/updates/updatestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

namespace vell {

using namespace Qt::StringLiterals;

Interface::Interface(Bridge *bridge, KeyValueStore *store, bool overlayMode, Deployment deployment, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_store(store)
    , m_overlayMode(overlayMode)
    , m_deployment(std::move(deployment))
    , m_settings(new SettingsStore(store, this))
    , m_nowPlaying(new NowPlayingStore(bridge, &m_clock, this))
    , m_service(new ServiceClient(bridge, m_deployment.serviceOrigin, this))
    , m_session(new SessionStore(m_service, bridge, store, this))
    , m_profile(new ProfileStore(m_service, m_session, this))
    , m_deepLinks(new DeepLinkWaiter(bridge, this))
    , m_browserFlows(new BrowserFlows(m_service, bridge, m_deepLinks, m_deployment, this))
{
    if (!overlayMode) {
        m_updates = new UpdateStore(bridge, this);
        m_tips = new TipStore(this);
        m_cards = new CardStore(m_service, m_session, store, this);
        // Decks belong to the member; the cards saved here and the chosen decks stay with the desktop.
        connect(m_session, &SessionStore::userIdChanged, m_cards, &CardStore::forgetDecks);
        m_analysis = new AnalysisStore(m_service, m_session, m_settings, this);
    }
#if defined(Q_OS_MACOS)
    const QString platform = u"mac"_s;
#elif defined(Q_OS_WIN)
    const QString platform = u"windows"_s;
#else
    const QString platform = u"linux"_s;
#endif
    m_reports = new ErrorReporter(bridge, m_deployment.errorReportDsn,
        { overlayMode ? u"overlay"_s : u"main"_s, bridge->inShell() ? u"desktop"_s : u"browser"_s, platform }, this);
    // Only an id goes with a report; the member's name and address are taken out of its texts.
    m_reports->setPersonal([this] { return m_session->personalTexts(); });
    // Reports that could not be sent wait beside the program's other data, one folder per window.
    if (store) {
        const QString reports = QFileInfo(store->path()).absolutePath() + u"/reports"_s;
        if (QDir().mkpath(reports))
            QFile::setPermissions(reports, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_reports->setSpool(reports + (overlayMode ? u"/overlay"_s : u"/main"_s));
    }
    m_trace = new ScreenTrace(m_reports, processStartMs(), this);
    const auto screen = [this] {
        if (m_overlayMode)
            return u"overlay"_s;
        const QString status = m_session->status();
        return status == u"booting" ? u"splash"_s : status == u"signedOut" ? u"signIn"_s : u"frame"_s;
    };
    m_trace->screenShown(screen());
    connect(m_session, &SessionStore::changed, m_trace, [this, screen] { m_trace->screenShown(screen()); });
    m_reports->setSecretCheck([this](QStringView word) { return m_session->isSecret(word); });
    connect(m_session, &SessionStore::userIdChanged, m_reports, &ErrorReporter::setUser);
    // The member sees a failed check or installation on the version line; the reason is reported.
    if (m_updates)
        connect(m_updates, &UpdateStore::failed, m_reports,
            [this](const QString &error) { m_reports->capture(u"UpdateError"_s, error, u"warning"_s); });
    connect(m_session, &SessionStore::problem, m_reports,
        [this](const QString &where, const QString &message) { m_reports->capture(where, message); });
}

Interface::~Interface() = default;

QStringList Interface::marks() const
{
    QStringList list;
    if (!inShell())
        list << u"browser"_s;
    else if (!onMac())
        list << u"opaque"_s;
    if (m_overlayMode)
        list << u"overlay"_s;
    return list;
}

void Interface::bootSession()
{
    // The overlay shows what the main window sends and never signs in.
    if (m_booted || m_overlayMode)
        return;
    m_booted = true;
    m_session->boot();
}

QQuickWindow *Interface::createWindow(QQmlEngine &engine, bool holdSurface)
{
    // Warnings of the QML engine are failures of the surface that raised them; both windows
    // share one engine, so each takes those of its own files.
    connect(&engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &w : warnings) {
            const bool overlayFile = w.url().path().contains(u"/Overlay/"_s);
            if (overlayFile == m_overlayMode)
                m_reports->capture(u"QmlWarning"_s, w.toString(), u"warning"_s);
        }
    });
    // Our modules live at qrc:/Vell/…; Qt 6.4 does not look there by itself.
    if (!engine.importPathList().contains(u"qrc:/"_s))
        engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, QUrl(u"qrc:/Vell/Window/Window.qml"_s));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(
        { { u"root"_s, QVariant::fromValue(this) }, { u"holdSurface"_s, holdSurface } });
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (window) // drawn on the render thread: the trace hears of it on its own
        connect(window, &QQuickWindow::frameSwapped, m_trace, &ScreenTrace::frameDrawn);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

void Interface::loadSurface(QQuickWindow *window)
{
    if (window)
        QMetaObject::invokeMethod(window, "loadSurface");
}

bool Interface::openLink(const QString &url, bool newContext, int modifiers)
{
    // Links that would leave the page (a new context, or Control/Shift held) go to the system's
    // handler; Command/Option (Meta/Alt here) held means the user wants something else.
    const auto mods = Qt::KeyboardModifiers(modifiers);
    if (mods & (Qt::AltModifier | (onMac() ? Qt::ControlModifier : Qt::MetaModifier)))
        return false;
    const bool leaves = newContext || (mods & (Qt::ShiftModifier | (onMac() ? Qt::MetaModifier : Qt::ControlModifier)));
    const QUrl target(url);
    const QString scheme = target.scheme().toLower();
    const bool external = scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
    if (!leaves || !external)
        return false;
    m_bridge->openExternal(target);
    return true;
}

} // namespace vell
