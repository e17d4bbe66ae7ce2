// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <iterator>

namespace vell {

// NFC, every run of white space made one U+0020, white space trimmed at both ends.
QString normalizeLine(QStringView line);

// The lines sent for analysis: normalised, empty and repeated texts dropped (the first occurrence
// stays in place), texts over 200 UTF-16 units dropped, at most the first 150.
QStringList prepareAnalysisLines(const QStringList &texts);

// The same over any list of lines that carry a `text` (timed lines).
template<typename Lines>
requires requires(const Lines &lines)
{
    {
        std::begin(lines)->text
        } -> std::convertible_to<QString>;
}
QStringList prepareAnalysisLines(const Lines &lines)
{
    QStringList texts;
    texts.reserve(qsizetype(std::size(lines)));
    for (const auto &line : lines)
        texts.append(line.text);
    return prepareAnalysisLines(texts);
}

// {"v":1,"lang":…,"gloss":…,"lines":[…]} with no white space and the minimal string escapes; the
// service hashes the same text, so every byte matters.
QByteArray analysisKeyJson(QStringView lang, QStringView gloss, const QStringList &lines);

// SHA-256 of analysisKeyJson, as 64 lowercase hexadecimal digits.
QString analysisKey(QStringView lang, QStringView gloss, const QStringList &lines);

} // namespace vell
