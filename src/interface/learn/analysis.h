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

    // Reads a record from outside. Nothing when it is not an object with a `lines` array. Lines
    // without a text are left out; a line whose tokens are malformed (not objects with texts `t`
    // and `k` and integers 0 <= s <= e) keeps its translation and romanisation but loses its
    // tokens and spans, and spans outside the line's tokens are dropped.
    static std::optional<Analysis> fromJson(const Json &value);
};

} // namespace vell

Q_DECLARE_TYPEINFO(vell::AnalysisLine, Q_RELOCATABLE_TYPE);
