// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/analysistypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace vell {

// One analysed line: `text` is the normalised line as sent, and names the line it belongs to.
struct AnalysisLine {
    QString text;
    QList<Token> tokens; // cover the whole text in order; may be empty
    QList<Span> spans;
    QString tr {}; // translation, empty when absent
    QString ro {}; // romanisation, empty when absent
    bool operator==(const AnalysisLine &) const = default;
};

// An analysis as the service returns it (and as the demo's sample is written).
struct Analysis {
    int v = 1;
    QString lang;
    QString gloss;
    QList<AnalysisLine> lines;
    bool operator==(const Analysis &) const = default;

    // Members in the record's order; absent optional texts are left out.
    Json toJson() const;

    // Bounds on a record from outside, which every member who plays the song receives. The lines
    // sent are at most 150 texts of at most 200 UTF-16 units; tokens cover their line in order, each
    // at least one unit of it, so a line has no more tokens than units.
    static constexpr qsizetype maxLines = 150;
    static constexpr qsizetype maxLineLength = 200;
    static constexpr qsizetype maxSpansPerToken = 2; // spans of a line, per token
    static constexpr qsizetype maxFieldLength = 1000; // any other text of a token, span or line
    static constexpr qsizetype maxTotalLength = 2 << 20; // all texts together, in UTF-16 units

    // Reads a record from outside. Nothing when it is not an object with a `lines` array, or when
    // it is out of bounds: more lines, or a longer text, than the bounds above; more tokens than
    // the line has units; a token outside its line's text or before the end of the one before it;
    // more spans than the bounds allow. `refusal`, when given, then says why. Lines without a text
    // are left out; a line whose tokens are malformed (not objects with texts `t` and `k` and
    // integers 0 <= s <= e) keeps its translation and romanisation but loses its tokens and spans,
    // and spans outside the line's tokens are dropped.
    static std::optional<Analysis> fromJson(const Json &value, QString *refusal = nullptr);
};

} // namespace vell

Q_DECLARE_TYPEINFO(vell::AnalysisLine, Q_RELOCATABLE_TYPE);
