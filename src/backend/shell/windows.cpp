// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSurfaceFormat>

#include <xcb/xcb.h>

namespace vell::backend {

using namespace Qt::StringLiterals;

namespace windows {

static QSurfaceFormat alphaFormat(QWindow *window)
{
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    return format;
}

void applyMainPolicy(QWindow *window)
{
    if (!window)
        return;
    window->setTitle(u"Mabble Vell"_s);
#ifdef Q_OS_MACOS
    // The material shows through the frame.
    window->setFormat(alphaFormat(window));
#else
    // The frame is opaque here: without an alpha channel every frame's dirty region is not cleared
    // to transparent first, and the X server blends nothing.
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(0);
    window->setFormat(format);
#endif
    window->resize(1100, 720);
    window->setMinimumSize(QSize(640, 460));
}

void applyOverlayPolicy(QWindow *window)
{
    if (!window)
        return;
    window->setTitle(u"Mabble Vell 桌面歌詞"_s);
    window->setFormat(alphaFormat(window));
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
        | Qt::NoDropShadowWindowHint);
    window->resize(900, 170);
    QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (visible)
            applyOverlayX11Hints(window);
    });
}

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

void sendClientMessage(xcb_connection_t *c, xcb_window_t win, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t ev {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = type;
    for (size_t i = 0; i < data.size(); ++i)
        ev.data.data32[i] = data[i];
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&ev));
}

} // namespace

void applyOverlayX11Hints(QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    const auto win = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    // Without a window manager (or before it sees the window) the properties themselves count;
    // a running window manager only listens to client messages.
    const uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    const xcb_atom_t states[] = { skipTaskbar, skipPager };
    xcb_change_property(c, XCB_PROP_MODE_APPEND, win, state, XCB_ATOM_ATOM, 32, 2, states);
    sendClientMessage(c, win, desktop, { all, 1, 0, 0, 0 });
    sendClientMessage(c, win, state, { 1 /*add*/, skipTaskbar, skipPager, 1, 0 });
    xcb_flush(c);
}

} // namespace windows

CloseToHide::CloseToHide(QWindow *window, std::function<void()> onClose)
    : QObject(window)
    , m_window(window)
    , m_onClose(std::move(onClose))
{
    window->installEventFilter(this);
}

bool CloseToHide::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        if (m_onClose)
            m_onClose();
        else
            m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QuitKey::QuitKey(QWindow *window, std::function<void()> onQuit)
    : QObject(window)
    , m_onQuit(std::move(onQuit))
{
    window->installEventFilter(this);
}

bool QuitKey::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Q, which Qt reports for ⌘Q on macOS; not QKeySequence::Quit, which is empty under
    // some platform themes.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        if (m_onQuit)
            m_onQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vell::backend
