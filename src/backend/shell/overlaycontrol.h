// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <optional>

namespace vell::backend {

class CommandTable;
class EventBus;

// What the tray's check marks and both interfaces mirror.
struct OverlayStatus {
    bool visible = false;
    bool locked = false;

    Json toJson() const; // {"visible", "locked"} in this order
    friend bool operator==(const OverlayStatus &, const OverlayStatus &) = default;
};

// The `labels` argument of tray_set_labels.
struct TrayLabels {
    QString show;
    QString overlay;
    QString lock;
    QString quit;
    std::optional<QString> overlayTitle;
};

// Shows, hides and locks the overlay window and brings the main window forward. Either window may
// be missing (the headless CLI has none): the window steps are then skipped, the lock flag still
// changes and the status is still published. Main thread only, like every window operation.
class OverlayControl : public QObject
{
    Q_OBJECT
public:
    OverlayControl(QWindow *main, QWindow *overlay, EventBus *bus, QObject *parent = nullptr);

    void setMainWindow(QWindow *main) { m_main = main; }
    void setOverlayWindow(QWindow *overlay);
    QWindow *mainWindow() const { return m_main; }
    QWindow *overlayWindow() const { return m_overlay; }

    void showMainWindow();
    void setOverlayVisible(bool visible);
    void setOverlayLocked(bool locked);
    OverlayStatus readOverlayStatus() const;
    void publishOverlayStatus();
    void resetOverlayPlacement();
    void ensureOverlayOnScreen();

    // The overlay lock flag: process state, false at start, never stored.
    bool locked() const { return m_locked; }

    // The interface's tray texts. Kept, because the main window's interface sends them as soon as
    // it starts, which may be before the tray or the overlay window exists; both take the kept
    // texts when they arrive.
    void setTrayLabels(const TrayLabels &labels);
    const std::optional<TrayLabels> &trayLabels() const { return m_labels; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // Emitted by every publish, before "vell:overlay" goes out; the tray sets its check marks here.
    void published(const vell::backend::OverlayStatus &status);
    void trayLabelsChanged(const vell::backend::TrayLabels &labels);

private:
    QPointer<QWindow> m_main;
    QPointer<QWindow> m_overlay;
    QPointer<EventBus> m_bus;
    bool m_locked = false;
    bool m_reapplyWhenExposed = false;
    std::optional<TrayLabels> m_labels;
    std::optional<QString> m_overlayTitle;
};

// main_show, overlay_set_visible, overlay_set_locked, overlay_status and tray_set_labels.
void registerWindowCommands(CommandTable &table, OverlayControl &control);

} // namespace vell::backend
