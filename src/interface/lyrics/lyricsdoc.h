// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace vell {

// What the lyrics lookup produced for one song. Stored as JSON in the lyrics cache, so the keys
// and their order are fixed: {"kind", "lrc"|"text", "origin", "ref"}.
struct LyricsDoc {
    enum class Kind { Synced, Plain, Instrumental, None };

    Kind kind = Kind::None;
    QString body; // `lrc` for synced, `text` for plain
    QString origin; // "lrclib", "import", "demo" or "file" (synced); "lrclib" or "file" (plain)
    std::optional<qint64> ref; // the LRCLIB record's id; only for origin "lrclib"

    static LyricsDoc synced(QString lrc, QString origin, std::optional<qint64> ref = std::nullopt);
    static LyricsDoc plain(QString text, qint64 ref);
    // Plain lyrics the user keeps with the song: origin "file", no record id.
    static LyricsDoc plainFile(QString text);
    static LyricsDoc instrumental();
    static LyricsDoc none();

    Json toJson() const;
    // Anything that is not one of the four shapes gives nullopt (an unreadable cache entry). The
    // song's own lyrics are read afresh on every play and never cached, so origin "file" is refused.
    static std::optional<LyricsDoc> fromJson(const Json &json);

    static QString kindName(Kind kind);

    bool operator==(const LyricsDoc &) const = default;
};

} // namespace vell
