// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace vell::backend {

class OverlayControl;

// The system-wide lock shortcut, Ctrl+Alt+Shift+L, as a passive key grab on the X server. A press calls
// the handler once (held keys repeat without calling it again); releases do nothing. Needs the
// xcb platform; elsewhere `grab()` fails with a reason.
class LockShortcut : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit LockShortcut(std::function<void()> onPress, QObject *parent = nullptr);
    ~LockShortcut() override;

    // Registers the grab; false with `error()` set when it cannot ("shortcut taken" when another
    // client holds the combination).
    bool grab();
    bool active() const { return !m_keycodes.isEmpty(); }
    QString error() const { return m_error; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void ungrab();

    std::function<void()> m_onPress;
    QString m_error;
    QList<std::uint8_t> m_keycodes;
    QList<std::uint32_t> m_roots;
    std::uint16_t m_modifiers = 0; // Ctrl + the modifier that carries Alt
    QList<std::uint16_t> m_lockMasks; // the NumLock/CapsLock combinations grabbed as well
    bool m_down = false;
    std::uint32_t m_lastRelease = 0;
    std::uint32_t m_lastPress = 0;
    // Longer than a keyboard's delay before it repeats (660 ms by default on X servers).
    static constexpr std::uint32_t RepeatGap = 1000;
};

// The lock shortcut through the desktop's global-shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts): a session, one bound shortcut with Ctrl+Alt+Shift+L as
// the preferred trigger, and its activations. Asynchronous: `bound` or `failed` follows `bind`.
class PortalShortcut : public QObject
{
    Q_OBJECT
public:
    PortalShortcut(QDBusConnection bus, std::function<void()> onPress, QObject *parent = nullptr);

    // Whether the bus has a portal (running or activatable) worth asking.
    static bool offeredOn(const QDBusConnection &bus);
    // The trigger asked for, in the portal's notation.
    static QString preferredTrigger();

    void bind();
    bool active() const { return m_active; }

Q_SIGNALS:
    void bound();
    void failed(const QString &reason);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);
    void onActivated(
        const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    static QString newToken();
    QString requestPath(const QString &token) const;
    void request(const QString &method, const QVariantList &arguments, const QString &token,
        std::function<void(const QVariantMap &)> onResults);
    void createSession();
    void bindShortcuts();

    QDBusConnection m_bus;
    std::function<void()> m_onPress;
    std::function<void(const QVariantMap &)> m_pending;
    QString m_session;
    bool m_active = false;
};

// Registers the lock shortcut so that it toggles the overlay lock: through the portal where the
// session bus offers one, else (or when the portal refuses) as an X11 grab. When neither works,
// writes "lock shortcut unavailable: " and the reason to `log`; the returned object is then
// inactive but harmless. With a portal the outcome arrives after the event loop has run.
LockShortcut *installLockShortcut(OverlayControl &control, QObject *parent, std::FILE *log = stderr,
    QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace vell::backend
