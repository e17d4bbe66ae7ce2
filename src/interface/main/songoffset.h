// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vell {
class NowPlayingStore;
class SettingsStore;
} // namespace vell

// The current song's lyric offset, shared by the bottom bar's buttons and the window's keys.
namespace vell::songoffset {

inline constexpr double stepSeconds = 0.25;

// 0 without a song.
double current(const SettingsStore &settings, const NowPlayingStore &nowPlaying);
// One step earlier (direction < 0) or later; nothing without a song.
void step(SettingsStore &settings, const NowPlayingStore &nowPlaying, int direction);
void reset(SettingsStore &settings, const NowPlayingStore &nowPlaying);

} // namespace vell::songoffset
