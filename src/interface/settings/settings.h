// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/settings/theme.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vell {

// One lyric row of the stage and whether it shows: "orig", "tr" or "rom".
struct LyricRow {
    QString id;
    bool visible = true;
    bool operator==(const LyricRow &) const = default;
};

// The settings record, every field always present. Stored under "vell.settings".
struct Settings {
    QString theme = QStringLiteral("strawberry");
    CustomColors custom;
    int alpha = 88; // percent, main window background
    int fontSize = 34; // pixels, original-lyrics row
    QString align = QStringLiteral("center"); // "center" or "left"
    QList<LyricRow> rows = defaultRows();
    bool ruby = true;
    bool marks = true;
    bool analysisOn = true;
    QMap<QString, double> offsets; // song key -> seconds, at most two decimals
    QString gloss = QStringLiteral("zh-TW");
    QString uiLang = QStringLiteral("en");
    QMap<QString, QString> langOverrides; // song key -> song-language code

    static QList<LyricRow> defaultRows();
    // The defaults with the two detected languages.
    static Settings defaults(const QString &uiLang, const QString &gloss);

    // The thirteen fields in documented order; `rows` as an array of [id, visible] pairs.
    Json toJson() const;
    // Replaces every field that `fields` holds with a valid value, each as a whole. Returns the
    // names of the fields taken; a field of the wrong type or out of its domain is skipped
    // (so one bad field in storage costs only that field) and unknown names are ignored.
    QStringList merge(const Json &fields);

    bool operator==(const Settings &) const = default;
};

namespace settings {

// Ranges of stored numbers; a stored value outside falls back as a value of the wrong type does.
// The display panel offers 18 to 56 pixels; no lyric is an hour off; no one tunes ten thousand
// songs, and past that each map costs more to read and write than it is worth.
inline constexpr int minFontSize = 18;
inline constexpr int maxFontSize = 56;
inline constexpr double maxOffset = 3600; // seconds either way
inline constexpr int maxSongEntries = 10000; // offsets, and language overrides
inline constexpr qsizetype maxLanguageCode = 16;

bool offsetInRange(double seconds);

// The offset as stored: nullopt (remove the entry) below 0.001 s in absolute value or when not a
// finite number within the range, else rounded to hundredths with halves upward (-0.125 -> -0.12).
std::optional<double> roundOffset(double seconds);

// The entry of the key-value store and the version of its stored form.
inline constexpr const char *storageKey = "vell.settings";
inline constexpr int storageVersion = 2;

} // namespace settings

} // namespace vell
