// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace vell::backend {

class OverlayControl;

// The system-wide lock shortcut, Ctrl+Alt+L, as a passive key grab on the X server. A press calls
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
};

// Registers the lock shortcut so that it toggles the overlay lock. On failure writes
// "lock shortcut unavailable: " and the reason to `log` and returns the inactive object anyway.
LockShortcut *installLockShortcut(OverlayControl &control, QObject *parent, std::FILE *log = stderr);

} // namespace vell::backend
