// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyrics/lyricsdoc.h"

#include <QString>

namespace vell {

// Lyrics are cut to these bounds wherever they come in (an answer, an import, the cache), so
// nothing downstream (parsing, timing, layout, the cache itself) meets a text no song has.
// Real lyrics are kilobytes: the longest songs have a few hundred lines of under 200 characters.
namespace lyricsbounds {
inline constexpr qsizetype MaxLineLength = 1000; // UTF-16 units of one line
inline constexpr qsizetype MaxLines = 5000;
inline constexpr qsizetype MaxTextLength = 256 * 1024; // UTF-16 units of the whole text
} // namespace lyricsbounds

// `text` with each line cut to MaxLineLength (never inside a surrogate pair), and the lines
// after MaxLines or past MaxTextLength dropped. A text within the bounds comes back unchanged.
QString boundLyricsText(const QString &text);
bool withinLyricsBounds(const QString &text);
// The document with its text bounded.
LyricsDoc boundLyrics(LyricsDoc doc);

} // namespace vell
