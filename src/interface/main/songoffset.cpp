// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/songoffset.h"

#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"

namespace vell::songoffset {

double current(const SettingsStore &settings, const NowPlayingStore &nowPlaying)
{
    const QString key = nowPlaying.songKey();
    return key.isNull() ? 0 : settings.offsetFor(key);
}

void step(SettingsStore &settings, const NowPlayingStore &nowPlaying, int direction)
{
    const QString key = nowPlaying.songKey();
    if (!key.isNull())
        settings.setOffset(key, settings.offsetFor(key) + (direction < 0 ? -stepSeconds : stepSeconds));
}

void reset(SettingsStore &settings, const NowPlayingStore &nowPlaying)
{
    const QString key = nowPlaying.songKey();
    if (!key.isNull())
        settings.setOffset(key, 0);
}

} // namespace vell::songoffset
