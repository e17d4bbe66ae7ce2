// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/shell/overlaycontrol.h"
#include "core/lockkeys.h"

#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vell::backend {

using vell::lockShortcutText;

// The lock item's text: every "{keys}" replaced by `keys`, or `keys` appended in parentheses.
QString lockLabel(const QString &text, const QString &keys = lockShortcutText());

// The tray icon and its menu: show, overlay (check), lock (check), quit. Check marks follow every
// published overlay status. Needs a QApplication (the menu is a QMenu). Without a tray host on the
// desktop the icon stays invisible but the object works, so the program runs on.
class Tray : public QObject
{
    Q_OBJECT
public:
    using QuitHandler = std::function<void()>;

    // `quit` defaults to QCoreApplication::exit(0).
    explicit Tray(OverlayControl &control, QuitHandler quit = {}, QObject *parent = nullptr);
    ~Tray() override;

    // Whether the desktop has a tray host for the icon right now.
    static bool hostAvailable();

    // Relabels the four items in order; the overlay title is left to the caller.
    void setLabels(const TrayLabels &labels);
    // The menu event handler, by item identifier ("show", "overlay", "lock", "quit").
    void handleMenuItem(const QString &id);

    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *icon() const { return m_icon; }
    // Item by identifier, or null.
    QAction *item(const QString &id) const;

    // The tray image: on macOS the template image; elsewhere the installed symbolic icon by
    // name, else the glyph in the ink that suits the panel's palette.
    static QIcon trayImage();
    static QString symbolicIconName();
    // The glyph from the resources (or a drawn stand-in), dark, or light for a dark panel.
    static QIcon drawnImage(bool forDarkPanel);
    static bool panelIsDark(const QPalette &palette);

private:
    void applyStatus(const OverlayStatus &status);

    OverlayControl &m_control;
    QuitHandler m_quit;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    QAction *m_show = nullptr;
    QAction *m_overlay = nullptr;
    QAction *m_lock = nullptr;
    QAction *m_quitItem = nullptr;
};

} // namespace vell::backend
