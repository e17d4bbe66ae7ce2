// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/root/interface.h"

#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"

#include <QQmlComponent>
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
{ }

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

QQuickWindow *Interface::createWindow(QQmlEngine &engine)
{
    // Our modules live at qrc:/Vell/…; Qt 6.4 does not look there by itself.
    if (!engine.importPathList().contains(u"qrc:/"_s))
        engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, QUrl(u"qrc:/Vell/Window/Window.qml"_s));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties({ { u"root"_s, QVariant::fromValue(this) } });
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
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
