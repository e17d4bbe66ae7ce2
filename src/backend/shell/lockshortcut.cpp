// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/lockshortcut.h"

#include "backend/shell/overlaycontrol.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace {

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The modifier bits that carry Alt and NumLock in the server's current modifier map.
struct ModifierBits {
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t numLock = XCB_MOD_MASK_2;
};

ModifierBits modifierBits(xcb_connection_t *c, xcb_key_symbols_t *syms)
{
    ModifierBits bits;
    xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!reply)
        return bits;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    bool altFound = false, numFound = false;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code == 0)
                continue;
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(syms, code, 0);
            if (!altFound && (sym == XK_Alt_L || sym == XK_Alt_R)) {
                bits.alt = std::uint16_t(1u << mod);
                altFound = true;
            } else if (!numFound && sym == XK_Num_Lock) {
                bits.numLock = std::uint16_t(1u << mod);
                numFound = true;
            }
        }
    }
    std::free(reply);
    return bits;
}

} // namespace

LockShortcut::LockShortcut(std::function<void()> onPress, QObject *parent)
    : QObject(parent)
    , m_onPress(std::move(onPress))
{ }

LockShortcut::~LockShortcut()
{
    ungrab();
}

bool LockShortcut::grab()
{
    if (active())
        return true;
    xcb_connection_t *c = x11Connection();
    if (!c) {
        const QString platform = qGuiApp ? QGuiApplication::platformName() : u"none"_s;
        m_error = u"global shortcuts need an X11 display (platform: %1)"_s.arg(platform);
        return false;
    }

    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    if (!syms) {
        m_error = u"cannot read the keyboard map"_s;
        return false;
    }
    const ModifierBits bits = modifierBits(c, syms);
    QList<std::uint8_t> keycodes;
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, XK_l)) {
        for (xcb_keycode_t *k = codes; *k != XCB_NO_SYMBOL; ++k)
            if (!keycodes.contains(*k))
                keycodes << *k;
        std::free(codes);
    }
    xcb_key_symbols_free(syms);
    if (keycodes.isEmpty()) {
        m_error = u"no key for L in the keyboard map"_s;
        return false;
    }

    m_modifiers = XCB_MOD_MASK_CONTROL | bits.alt;
    // A grab matches the modifier state exactly, so the lock keys need grabs of their own.
    const std::uint16_t lock = XCB_MOD_MASK_LOCK;
    m_lockMasks = { 0, bits.numLock, lock, std::uint16_t(bits.numLock | lock) };

    QList<std::uint32_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        roots << it.data->root;

    QList<xcb_void_cookie_t> cookies;
    for (std::uint32_t root : roots)
        for (std::uint8_t code : keycodes)
            for (std::uint16_t extra : m_lockMasks)
                cookies << xcb_grab_key_checked(
                    c, 1, root, std::uint16_t(m_modifiers | extra), code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int errorCode = 0;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *e = xcb_request_check(c, cookie)) {
            if (errorCode == 0)
                errorCode = e->error_code;
            std::free(e);
        }
    }

    m_keycodes = keycodes;
    m_roots = roots;
    if (errorCode != 0) {
        // Let go of the variants that did succeed.
        ungrab();
        m_error = errorCode == XCB_ACCESS ? u"shortcut taken"_s : u"X error %1 while grabbing the key"_s.arg(errorCode);
        return false;
    }
    m_error.clear();
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void LockShortcut::ungrab()
{
    if (m_keycodes.isEmpty())
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (xcb_connection_t *c = x11Connection()) {
        for (std::uint32_t root : m_roots)
            for (std::uint8_t code : m_keycodes)
                for (std::uint16_t extra : m_lockMasks)
                    xcb_ungrab_key(c, code, root, std::uint16_t(m_modifiers | extra));
        xcb_flush(c);
    }
    m_keycodes.clear();
    m_roots.clear();
}

bool LockShortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_keycodes.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    // Grabbed keys are reported on the root window; keys typed into our own windows are not ours.
    if (!m_keycodes.contains(key->detail) || !m_roots.contains(key->event))
        return false;

    if (type == XCB_KEY_RELEASE) {
        // Matched by key only: the modifiers are often released first.
        m_down = false;
        m_lastRelease = key->time;
        return true;
    }
    if ((key->state & m_modifiers) != m_modifiers)
        return false;
    // A held key repeats either as bare presses or as release/press pairs with one timestamp.
    const bool repeat = m_down || (m_lastRelease != 0 && key->time == m_lastRelease);
    m_down = true;
    if (!repeat && m_onPress)
        m_onPress();
    return true;
}

LockShortcut *installLockShortcut(OverlayControl &control, QObject *parent, std::FILE *log)
{
    OverlayControl *c = &control;
    auto *shortcut = new LockShortcut([c] { c->setOverlayLocked(!c->locked()); }, parent);
    if (!shortcut->grab() && log) {
        const QByteArray line = "lock shortcut unavailable: " + shortcut->error().toUtf8() + '\n';
        std::fputs(line.constData(), log);
        std::fflush(log);
    }
    return shortcut;
}

} // namespace vell::backend
