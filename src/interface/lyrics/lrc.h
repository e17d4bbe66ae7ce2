// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace vell {

// One word of an enhanced line: its start in seconds and its text with its own spacing.
struct LrcWord {
    double t = 0;
    QString text;

    Json toJson() const;
    bool operator==(const LrcWord &) const = default;
};

// One timed line. `words` is present when the line carried word tags (it may still be empty);
// `wordsEnd` when the line ended with a word tag followed by no text.
struct LrcLine {
    double t = 0;
    QString text;
    std::optional<QList<LrcWord>> words;
    std::optional<double> wordsEnd;

    Json toJson() const;
    bool operator==(const LrcLine &) const = default;
};

struct ParsedLrc {
    QList<LrcLine> lines; // sorted by t; equal times keep their order in the text
    QMap<QString, QString> meta; // lower-case tag name -> trimmed value

    Json metaJson() const;
};

// Never fails: text without any time tag gives no lines. Word times come from "<mm:ss.xx>" tags
// and from "[mm:ss.xx]" stamps after the line tags.
ParsedLrc parseLrc(QStringView text);
// For bytes of unknown quality: invalid UTF-8 becomes U+FFFD before parsing.
ParsedLrc parseLrcUtf8(QByteArrayView bytes);

// True when some line begins, after optional white space, with a line time tag.
bool looksLikeLrc(QStringView text);

// Splits at every line feed; a carriage return right before it belongs to the break, a lone one
// does not break. A text without any line feed breaks at its carriage returns instead (as
// parseLrc and looksLikeLrc read it).
QStringList splitLrcLines(QStringView text);

} // namespace vell

Q_DECLARE_TYPEINFO(vell::LrcWord, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vell::LrcLine, Q_RELOCATABLE_TYPE);
