// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell {

// The lock shortcut as every text shows it. Off macOS it is Ctrl+Alt+Shift+L: Ctrl+Alt+L locks
// the screen on XFCE, MATE and Cinnamon (and did on older Plasma), Super+L on GNOME and Plasma,
// and none of those desktops binds Ctrl+Alt+Shift+L by default.
inline QString lockShortcutText()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("⌥⌘L");
#else
    return QStringLiteral("Ctrl+Alt+Shift+L");
#endif
}

} // namespace vell
