// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QStringView>

namespace vell {

// Reads the code point at `p` and moves past it. A lone surrogate comes back as itself, so every
// text, valid UTF-16 or not, walks to its end.
inline char32_t nextCodePoint(const QChar *&p, const QChar *end) noexcept
{
    const char16_t c = p->unicode();
    ++p;
    if (QChar::isHighSurrogate(c) && p != end && p->isLowSurrogate()) {
        const char16_t low = p->unicode();
        ++p;
        return QChar::surrogateToUcs4(c, low);
    }
    return c;
}

// Calls `f(codePoint)` for each code point of `text`.
template<typename F> inline void forEachCodePoint(QStringView text, F &&f)
{
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    while (p != end)
        f(nextCodePoint(p, end));
}

inline qsizetype codePointCount(QStringView text) noexcept
{
    qsizetype n = 0;
    forEachCodePoint(text, [&n](char32_t) { ++n; });
    return n;
}

} // namespace vell
