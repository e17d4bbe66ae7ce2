// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace vell {

// Texts from outside (a service's error, a member's name, a deck's title) are cut before anything
// lays them out: a megabyte of unbroken text would hold the window for seconds.
namespace bounded {

// Characters (UTF-16 code units, ellipsis included) kept of a message and of a name or title.
inline constexpr qsizetype MessageChars = 200;
inline constexpr qsizetype NameChars = 80;

// `text` when it has at most `maxChars` code units; otherwise its start, cut at a grapheme
// boundary (a surrogate pair, a base with its marks, an emoji sequence stay whole), trailing
// blanks dropped, then "…". Line breaks and other controls become spaces when `oneLine`.
QString cut(QStringView text, qsizetype maxChars, bool oneLine = false);

inline QString message(QStringView text)
{
    return cut(text, MessageChars);
}
inline QString name(QStringView text)
{
    return cut(text, NameChars, true);
}

} // namespace bounded
} // namespace vell
