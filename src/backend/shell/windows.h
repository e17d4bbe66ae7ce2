// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace vell::backend {

// The two windows' fixed properties and the close policy: closing never destroys a window.
namespace windows {

inline constexpr auto MainLabel = "main";
inline constexpr auto OverlayLabel = "overlay";

// Size, minimum size, frame and focus behaviour of the main window. Call before the first show.
void applyMainPolicy(QWindow *window);
// Frameless, translucent, above everything, on every workspace, never focused, no taskbar entry.
void applyOverlayPolicy(QWindow *window);

// X11 only: keeps the overlay off the taskbar and pager and on all workspaces. Window managers
// drop these hints when a window is withdrawn, so this runs again on every show.
void applyOverlayX11Hints(QWindow *window);

} // namespace windows

// Turns every close request of a window into `onClose` (which hides it) and keeps the window.
class CloseToHide : public QObject
{
    Q_OBJECT
public:
    CloseToHide(QWindow *window, std::function<void()> onClose);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_onClose;
};

// Ctrl+Q (⌘Q on macOS) pressed in `window` calls `onQuit`. A filter on the window rather than a
// QShortcut, whose widget-side matching ignores Qt Quick windows.
class QuitKey : public QObject
{
    Q_OBJECT
public:
    QuitKey(QWindow *window, std::function<void()> onQuit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onQuit;
};

} // namespace vell::backend
