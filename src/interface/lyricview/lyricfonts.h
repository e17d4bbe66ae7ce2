// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell {

// The lyric typeface of a song language; the bundled families and Noto stand in for the
// platform families, and the font set's fallback covers the rest.
QString lyricFamilyFor(const QString &songLang);

} // namespace vell
