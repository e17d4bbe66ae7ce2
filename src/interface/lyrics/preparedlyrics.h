// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/lyricsdoc.h"
#include "interface/lyrics/timedline.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vell {

// What a display needs from a lyrics document.
struct PreparedLyrics {
    std::optional<QList<TimedLine>> timed; // synced documents
    std::optional<QStringList> plain; // plain documents, one entry per line
    QString detected; // guessed lyric language

    Json toJson() const;
    bool operator==(const PreparedLyrics &) const = default;
};

PreparedLyrics prepareLyrics(const LyricsDoc &doc);

} // namespace vell
