// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/assets/artwork.h"

using namespace Qt::StringLiterals;

namespace vell::artwork {

QIcon appIcon()
{
    QIcon fallback;
    fallback.addFile(appIcon256.toString(), QSize(256, 256));
    fallback.addFile(appIcon512.toString(), QSize(512, 512));
    return QIcon::fromTheme(u"com.orrinmabble.vell"_s, fallback);
}

QIcon trayIcon()
{
    QIcon icon;
    icon.addFile(trayImage.toString(), QSize(44, 44));
    icon.addFile(trayImage2x.toString(), QSize(88, 88));
    icon.setIsMask(true);
    return icon;
}

} // namespace vell::artwork
