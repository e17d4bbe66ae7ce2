// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/timedline.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vell {

// One display line as the main window sends it: the timing the overlay sings by, and the line
// as QML draws it (segments with their learning fields, spans, translation) kept as sent.
struct MirroredLine {
    TimedLine timing;
    QString tr; // empty: none
    QVariantMap view; // start, end, text, segs, and whatever else the line carried
    bool operator==(const MirroredLine &) const = default;

    // A line as sent; nothing when it has no start, end or segments.
    static std::optional<MirroredLine> fromJson(const Json &line);
};

// What the overlay mirrors of the main window: replaced whole by every "vell:lines" message.
struct LinesMirror {
    QString song; // null: none
    std::optional<QList<MirroredLine>> lines;
    QString lang = QStringLiteral("ja");
    double offset = 0;
    bool operator==(const LinesMirror &) const = default;

    // Reads a message. A member of the wrong type counts as absent (its default stands); a line
    // without a start, an end or segments is left out, and the rest are kept in order of start.
    static LinesMirror fromMessage(const Json &payload);
};

} // namespace vell
