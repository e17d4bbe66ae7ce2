// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/ruby.h"

#include "interface/text/codepoints.h"
#include "interface/text/scriptclass.h"

#include <vector>

namespace vell {

namespace {

constexpr char16_t katakanaFirst = 0x30A1;
constexpr char16_t katakanaLast = 0x30F6;

char32_t hiragana(char32_t c) noexcept
{
    return c >= katakanaFirst && c <= katakanaLast ? c - 0x60 : c;
}

// Code points with the UTF-16 offset each starts at; offsets has one more entry, the length.
struct CodePoints {
    std::vector<char32_t> chars;
    std::vector<qsizetype> offsets;

    explicit CodePoints(QStringView text)
    {
        const QChar *const begin = text.data();
        const QChar *p = begin;
        const QChar *const end = begin + text.size();
        while (p != end) {
            offsets.push_back(p - begin);
            chars.push_back(nextCodePoint(p, end));
        }
        offsets.push_back(text.size());
    }
    qsizetype size() const { return qsizetype(chars.size()); }
};

bool hasHan(QStringView text)
{
    bool found = false;
    forEachCodePoint(text, [&found](char32_t c) { found = found || isHan(c); });
    return found;
}

// Kana of the word that reads the same as the reading's character in that place.
bool sameKana(char32_t wordChar, char32_t readingChar)
{
    return isKana(wordChar) && hiragana(wordChar) == hiragana(readingChar);
}

} // namespace

QString toHiragana(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (c.unicode() >= katakanaFirst && c.unicode() <= katakanaLast)
            c = QChar(char16_t(c.unicode() - 0x60));
    return out;
}

QList<RubyPart> alignReading(QStringView word, QStringView reading)
{
    if (reading.isEmpty() || !hasHan(word))
        return { RubyPart { word.toString() } };
    const CodePoints w(word);
    const CodePoints r(reading);
    qsizetype i = 0;
    while (i < w.size() && i < r.size() && sameKana(w.chars[size_t(i)], r.chars[size_t(i)]))
        ++i;
    qsizetype j = 0;
    while (j < w.size() - i && j < r.size() - i
        && sameKana(w.chars[size_t(w.size() - 1 - j)], r.chars[size_t(r.size() - 1 - j)]))
        ++j;
    const qsizetype coreFrom = w.offsets[size_t(i)];
    const qsizetype coreTo = w.offsets[size_t(w.size() - j)];
    const qsizetype readingFrom = r.offsets[size_t(i)];
    const qsizetype readingTo = r.offsets[size_t(r.size() - j)];
    if (coreTo <= coreFrom || readingTo <= readingFrom)
        return { RubyPart { word.toString() } };
    QList<RubyPart> parts;
    if (i > 0)
        parts.append(RubyPart { word.first(coreFrom).toString() });
    parts.append(RubyPart { word.sliced(coreFrom, coreTo - coreFrom).toString(),
        reading.sliced(readingFrom, readingTo - readingFrom).toString() });
    if (j > 0)
        parts.append(RubyPart { word.sliced(coreTo).toString() });
    return parts;
}

QList<RubyPart> tokenRubyParts(QStringView text, QStringView r, QStringView lm, QStringView lr)
{
    if (!r.isEmpty())
        return alignReading(text, r);
    if (!lm.isEmpty() && !lr.isEmpty() && hasHan(text)) {
        for (const RubyPart &stem : alignReading(lm, lr)) {
            if (stem.ruby.isEmpty())
                continue;
            const qsizetype at = text.indexOf(stem.text);
            if (at < 0)
                break;
            QList<RubyPart> parts;
            if (at > 0)
                parts.append(RubyPart { text.first(at).toString() });
            parts.append(stem);
            const qsizetype after = at + stem.text.size();
            if (after < text.size())
                parts.append(RubyPart { text.sliced(after).toString() });
            return parts;
        }
    }
    return { RubyPart { text.toString() } };
}

} // namespace vell
