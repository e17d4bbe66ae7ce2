// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/lockshortcut.h"

#include "backend/shell/overlaycontrol.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QRandomGenerator>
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

    m_modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | bits.alt;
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
    // The release can go missing (another grab of the client ends ours before it), so a "held"
    // key counts only while it keeps repeating; else the shortcut would be dead from then on.
    const bool held = m_down && std::uint32_t(key->time - m_lastPress) < RepeatGap;
    const bool repeat = held || (m_lastRelease != 0 && key->time == m_lastRelease);
    m_down = true;
    m_lastPress = key->time;
    if (!repeat && m_onPress)
        m_onPress();
    return true;
}

namespace {

void logUnavailable(std::FILE *log, const QString &error)
{
    if (!log)
        return;
    const QByteArray line = "lock shortcut unavailable: " + error.toUtf8() + '\n';
    std::fputs(line.constData(), log);
    std::fflush(log);
}

} // namespace

LockShortcut *installLockShortcut(OverlayControl &control, QObject *parent, std::FILE *log, QDBusConnection bus)
{
    OverlayControl *c = &control;
    auto toggle = [c] { c->setOverlayLocked(!c->locked()); };
    auto *shortcut = new LockShortcut(toggle, parent);
    if (!PortalShortcut::offeredOn(bus)) {
        if (!shortcut->grab())
            logUnavailable(log, shortcut->error());
        return shortcut;
    }
    // The desktop's own shortcut service first: it works on Wayland, and the user can rebind
    // the key there. The grab stands in when the service refuses.
    auto *portal = new PortalShortcut(bus, toggle, shortcut);
    QObject::connect(portal, &PortalShortcut::failed, shortcut, [shortcut, portal, log](const QString &why) {
        portal->deleteLater();
        if (!shortcut->grab())
            logUnavailable(log, shortcut->error() + u" (shortcut service: "_s + why + u')');
    });
    portal->bind();
    return shortcut;
}

// --- the global-shortcuts portal ---

namespace {

const QString PortalService = u"org.freedesktop.portal.Desktop"_s;
const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString ShortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString RequestInterface = u"org.freedesktop.portal.Request"_s;
const QString ShortcutId = u"lock"_s;

} // namespace

using PortalShortcutSpec = QPair<QString, QVariantMap>;

PortalShortcut::PortalShortcut(QDBusConnection bus, std::function<void()> onPress, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_onPress(std::move(onPress))
{
    qDBusRegisterMetaType<PortalShortcutSpec>();
    qDBusRegisterMetaType<QList<PortalShortcutSpec>>();
}

bool PortalShortcut::offeredOn(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asking the bus itself is quick; the portal is asked only once it is known to be there.
    if (bus.interface()->isServiceRegistered(PortalService))
        return true;
    const QDBusMessage reply
        = bus.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                       u"org.freedesktop.DBus"_s, u"ListActivatableNames"_s),
            QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toStringList().contains(PortalService);
}

QString PortalShortcut::preferredTrigger()
{
    return u"CTRL+ALT+SHIFT+l"_s;
}

QString PortalShortcut::newToken()
{
    return u"vell%1"_s.arg(QRandomGenerator::global()->generate());
}

QString PortalShortcut::requestPath(const QString &token) const
{
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
}

void PortalShortcut::bind()
{
    // The interface's version property says whether this portal has global shortcuts at all.
    QDBusMessage get
        = QDBusMessage::createMethodCall(PortalService, PortalPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << ShortcutsInterface << u"version"_s;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError()) {
            Q_EMIT failed(w->error().message());
            return;
        }
        createSession();
    });
}

void PortalShortcut::request(const QString &method, const QVariantList &arguments, const QString &token,
    std::function<void(const QVariantMap &)> onResults)
{
    // Subscribe before asking, so that a quick answer is not missed.
    const QString path = requestPath(token);
    m_pending = std::move(onResults);
    m_bus.connect(PortalService, path, RequestInterface, u"Response"_s, this, SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError()) {
            m_bus.disconnect(
                PortalService, path, RequestInterface, u"Response"_s, this, SLOT(onResponse(uint, QVariantMap)));
            m_pending = {};
            Q_EMIT failed(w->error().message());
        }
    });
}

void PortalShortcut::onResponse(uint response, const QVariantMap &results)
{
    auto handler = std::exchange(m_pending, {});
    if (response != 0) {
        Q_EMIT failed(response == 1 ? u"refused by the user"_s : u"refused"_s);
        return;
    }
    if (handler)
        handler(results);
}

void PortalShortcut::createSession()
{
    const QString token = newToken();
    const QVariantMap options { { u"handle_token"_s, token }, { u"session_handle_token"_s, newToken() } };
    request(u"CreateSession"_s, { options }, token, [this](const QVariantMap &results) {
        m_session = results.value(u"session_handle"_s).toString();
        if (m_session.isEmpty()) {
            Q_EMIT failed(u"no session"_s);
            return;
        }
        bindShortcuts();
    });
}

void PortalShortcut::bindShortcuts()
{
    const QString token = newToken();
    const QList<PortalShortcutSpec> shortcuts { { ShortcutId,
        QVariantMap { { u"description"_s, u"Lock or unlock the desktop lyrics"_s },
            { u"preferred_trigger"_s, preferredTrigger() } } } };
    const QVariantList args { QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts),
        QString(), QVariantMap { { u"handle_token"_s, token } } };
    request(u"BindShortcuts"_s, args, token, [this](const QVariantMap &) {
        m_bus.connect(PortalService, PortalPath, ShortcutsInterface, u"Activated"_s, this,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        m_active = true;
        Q_EMIT bound();
    });
}

void PortalShortcut::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    // Pressed, not released: the portal reports the release as Deactivated.
    if (session.path() == m_session && id == ShortcutId && m_onPress)
        m_onPress();
}

} // namespace vell::backend
