// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QStringView>

namespace vell::artwork {

// Resource paths of the bundled pictures.
inline constexpr QStringView logoMark = u":/vell/logo/logo-mark.png"; // 240 × 160, used as a shape
inline constexpr QStringView logoMarkSvg = u":/vell/logo/logo-mark.svg"; // the same shape as one path
inline constexpr QStringView appIconSvg = u":/vell/icons/app.svg";
inline constexpr QStringView appIcon256 = u":/vell/icons/app-256.png";
inline constexpr QStringView appIcon512 = u":/vell/icons/app-512.png";
inline constexpr QStringView trayImage = u":/vell/icons/tray.png"; // 44 × 44, dark on transparent
inline constexpr QStringView trayImage2x = u":/vell/icons/tray@2x.png"; // 88 × 88

// The application icon at every size carried; the themed icon of the same name wins where one is installed.
QIcon appIcon();

// The tray image, marked as a mask so that platforms that recolour template images do so.
QIcon trayIcon();

} // namespace vell::artwork
