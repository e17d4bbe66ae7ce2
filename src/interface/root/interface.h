// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"
#include "interface/bridge/bridge.h"
#include "interface/learn/cards/cardstore.h"
#include "interface/learn/store/analysisstore.h"
#include "interface/learn/tips/tipstore.h"
#include "interface/playback/playbackclock.h"
#include "interface/updates/updatestore.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

class QQuickWindow;

namespace vell {

class BrowserFlows;
class DeepLinkWaiter;
class ErrorReporter;
class ScreenTrace;
class KeyValueStore;
class NowPlayingStore;
class ProfileStore;
class ServiceClient;
class SessionStore;
class SettingsStore;

// One window's interface: the environment it runs in and the stores it owns. Each window gets
// its own; QML receives it as a required property.
class Interface : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program for each window")
    Q_PROPERTY(bool inShell READ inShell CONSTANT)
    Q_PROPERTY(bool onMac READ onMac CONSTANT)
    Q_PROPERTY(bool overlayMode READ overlayMode CONSTANT)
    Q_PROPERTY(QStringList marks READ marks CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    // The main window's update flow (null in the overlay).
    Q_PROPERTY(vell::UpdateStore *updates READ updates CONSTANT)
    // The main window's word tip and cards (null in the overlay).
    Q_PROPERTY(vell::TipStore *tips READ tips CONSTANT)
    Q_PROPERTY(vell::CardStore *cards READ cards CONSTANT)
    // The main window's analysis of the song that plays (null in the overlay).
    Q_PROPERTY(vell::AnalysisStore *analysis READ analysis CONSTANT)
public:
    Interface(Bridge *bridge, KeyValueStore *store, bool overlayMode, Deployment deployment = Deployment::production(),
        QObject *parent = nullptr);
    ~Interface() override;

    bool inShell() const { return m_bridge->inShell(); }
    bool onMac() const { return Bridge::onMac(); }
    bool overlayMode() const { return m_overlayMode; }
    QString label() const { return m_bridge->windowLabel(); }
    // "browser" outside the desktop program, "opaque" inside it off macOS, "overlay" in overlay mode.
    QStringList marks() const;

    Bridge *bridge() const { return m_bridge; }
    KeyValueStore *store() const { return m_store; }
    const Deployment &deployment() const { return m_deployment; }
    // The window's monotonic clock: one origin for every interface time of this window.
    const MonotonicClock *clock() const { return &m_clock; }
    SettingsStore *settings() const { return m_settings; }
    NowPlayingStore *nowPlaying() const { return m_nowPlaying; }
    UpdateStore *updates() const { return m_updates; }
    TipStore *tips() const { return m_tips; }
    CardStore *cards() const { return m_cards; }
    AnalysisStore *analysis() const { return m_analysis; }
    ServiceClient *service() const { return m_service; }
    SessionStore *session() const { return m_session; }
    ProfileStore *profile() const { return m_profile; }
    DeepLinkWaiter *deepLinks() const { return m_deepLinks; }
    BrowserFlows *browserFlows() const { return m_browserFlows; }
    ErrorReporter *reports() const { return m_reports; }

    // The main window's root starts the session once, when it is first shown.
    Q_INVOKABLE void bootSession();

    // Makes this window's surface (hidden); nullptr with the QML errors on stderr. A held window gets its
    // surface on loadSurface().
    QQuickWindow *createWindow(QQmlEngine &engine, bool holdSurface = false);
    static void loadSurface(QQuickWindow *window);

    // Opens an interface link by the click rule of the desktop program; true when it was handed on.
    Q_INVOKABLE bool openLink(const QString &url, bool newContext = true, int modifiers = 0);

private:
    Bridge *m_bridge;
    KeyValueStore *m_store;
    bool m_overlayMode;
    Deployment m_deployment;
    MonotonicClock m_clock;
    SettingsStore *m_settings;
    NowPlayingStore *m_nowPlaying;
    UpdateStore *m_updates = nullptr;
    TipStore *m_tips = nullptr;
    CardStore *m_cards = nullptr;
    AnalysisStore *m_analysis = nullptr;
    ServiceClient *m_service;
    SessionStore *m_session;
    ProfileStore *m_profile;
    DeepLinkWaiter *m_deepLinks;
    BrowserFlows *m_browserFlows;
    ErrorReporter *m_reports;
    ScreenTrace *m_trace;
    bool m_booted = false;
};

} // namespace vell
