// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/playerplatform.h"

#include "backend/now_playing/applescript/applescriptplayers.h"
#include "backend/now_playing/mpris/mprisplayers.h"

#include <QtGlobal>

namespace vell::backend {

std::unique_ptr<PlayerPlatform> makePlatformPlayers()
{
#ifdef Q_OS_MACOS
    return std::make_unique<AppleScriptPlayers>();
#else
    return std::make_unique<MprisPlayers>();
#endif
}

} // namespace vell::backend
