// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/overlaycontrol.h"

#include "backend/commands/args.h"
#include "backend/commands/commandtable.h"
#include "backend/commands/eventbus.h"
#include "backend/shell/overlaygeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>

namespace vell::backend {

using namespace Qt::StringLiterals;

Json OverlayStatus::toJson() const
{
    Json j = Json::object();
    j["visible"] = visible;
    j["locked"] = locked;
    return j;
}

OverlayControl::OverlayControl(QWindow *main, QWindow *overlay, EventBus *bus, QObject *parent)
    : QObject(parent)
    , m_main(main)
    , m_overlay(overlay)
    , m_bus(bus)
{
    if (m_overlay)
        m_overlay->installEventFilter(this);
}

void OverlayControl::setOverlayWindow(QWindow *overlay)
{
    if (m_overlay)
        m_overlay->removeEventFilter(this);
    m_overlay = overlay;
    if (m_overlay) {
        m_overlay->installEventFilter(this);
        if (m_overlayTitle)
            m_overlay->setTitle(*m_overlayTitle);
    }
}

void OverlayControl::setTrayLabels(const TrayLabels &labels)
{
    m_labels = labels;
    if (labels.overlayTitle) {
        m_overlayTitle = labels.overlayTitle;
        if (m_overlay)
            m_overlay->setTitle(*labels.overlayTitle);
    }
    Q_EMIT trayLabelsChanged(labels);
}

bool OverlayControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == m_overlay && m_reapplyWhenExposed && m_overlay->isExposed()) {
        m_reapplyWhenExposed = false;
        // An X11 window manager frames the window when it maps it, and some (openbox) give the
        // frame the window's input shape only when that shape changes afterwards: until then the
        // frame swallows the clicks. Setting the shape again once mapped passes them on.
        if (m_locked && m_overlay->flags().testFlag(Qt::WindowTransparentForInput)) {
            m_overlay->setFlag(Qt::WindowTransparentForInput, false);
            m_overlay->setFlag(Qt::WindowTransparentForInput, true);
        }
    }
    return QObject::eventFilter(watched, event);
}

void OverlayControl::showMainWindow()
{
    if (!m_main)
        return;
    // Clear only the minimized bit: a maximized window stays maximized.
    m_main->setWindowStates(m_main->windowStates() & ~Qt::WindowMinimized);
    m_main->setVisible(true);
    m_main->raise();
    m_main->requestActivate();
}

void OverlayControl::setOverlayVisible(bool visible)
{
    if (m_overlay) {
        if (visible) {
            ensureOverlayOnScreen();
            // Before mapping, so a locked overlay never catches the mouse, not even for a moment.
            m_overlay->setFlag(Qt::WindowTransparentForInput, m_locked);
            m_reapplyWhenExposed = !m_overlay->isVisible() && QGuiApplication::platformName() == u"xcb";
            m_overlay->setVisible(true);
        } else {
            m_overlay->setVisible(false);
        }
    }
    publishOverlayStatus();
}

namespace {

// Qt on X11 ends click-through by setting an input shape of the window's size at that moment, and
// never updates it: once the window grows (the overlay's toolbar) the new part lets clicks through
// and the pointer over it counts as gone. No shape at all takes input wherever the window is.
void clearInputShape(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->handle())
        return;
    xcb_shape_mask(
        x11->connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, xcb_window_t(window->winId()), 0, 0, XCB_NONE);
    xcb_flush(x11->connection());
}

} // namespace

void OverlayControl::setOverlayLocked(bool locked)
{
    m_locked = locked;
    if (m_overlay) {
        m_overlay->setFlag(Qt::WindowTransparentForInput, locked);
        if (!locked)
            clearInputShape(m_overlay);
    }
    publishOverlayStatus();
}

OverlayStatus OverlayControl::readOverlayStatus() const
{
    return OverlayStatus { m_overlay && m_overlay->isVisible(), m_locked };
}

void OverlayControl::publishOverlayStatus()
{
    const OverlayStatus status = readOverlayStatus();
    Q_EMIT published(status);
    if (m_bus)
        m_bus->emitAll(u"vell:overlay"_s, status.toJson());
}

void OverlayControl::ensureOverlayOnScreen()
{
    if (!m_overlay)
        return;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    if (!centreOnSomeScreen(m_overlay->frameGeometry(), screens))
        resetOverlayPlacement();
}

void OverlayControl::resetOverlayPlacement()
{
    if (!m_overlay)
        return;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    // Qt measures screens in logical units already; go back to pixels and the scale factor.
    const double scale = primary->devicePixelRatio();
    const QRectF logical = primary->geometry();
    const QRectF r = defaultOverlayRect(logical.size() * scale, scale);
    // Qt's global origin need not be the primary monitor's corner (X11 multi-monitor), so the
    // rectangle is placed relative to that corner.
    const QPoint origin = primary->geometry().topLeft();
    m_overlay->setGeometry(
        QRect(origin.x() + qRound(r.x()), origin.y() + qRound(r.y()), qRound(r.width()), qRound(r.height())));
}

namespace {

Reply noArgs(const std::function<void()> &action)
{
    action();
    return Reply::success();
}

} // namespace

void registerWindowCommands(CommandTable &table, OverlayControl &control)
{
    OverlayControl *c = &control;

    table.addSync(u"main_show"_s, [c](const Json &) { return noArgs([c] { c->showMainWindow(); }); });

    table.addSync(u"overlay_set_visible"_s, [c](const Json &json) {
        Args args(u"overlay_set_visible"_s, json);
        const auto visible = args.boolean("visible");
        if (!args.ok())
            return Reply::failure(args.error());
        c->setOverlayVisible(*visible);
        return Reply::success();
    });

    table.addSync(u"overlay_set_locked"_s, [c](const Json &json) {
        Args args(u"overlay_set_locked"_s, json);
        const auto locked = args.boolean("locked");
        if (!args.ok())
            return Reply::failure(args.error());
        c->setOverlayLocked(*locked);
        return Reply::success();
    });

    table.addSync(u"overlay_status"_s, [c](const Json &) { return Reply::success(c->readOverlayStatus().toJson()); });

    table.addSync(u"tray_set_labels"_s, [c](const Json &json) {
        Args args(u"tray_set_labels"_s, json);
        TrayLabels labels;
        {
            Args inner = args.object("labels");
            labels.show = inner.field("show").value_or(QString());
            labels.overlay = inner.field("overlay").value_or(QString());
            labels.lock = inner.field("lock").value_or(QString());
            labels.quit = inner.field("quit").value_or(QString());
            labels.overlayTitle = inner.optionalField("overlayTitle");
        }
        if (!args.ok())
            return Reply::failure(args.error());
        c->setTrayLabels(labels);
        return Reply::success();
    });
}

} // namespace vell::backend
