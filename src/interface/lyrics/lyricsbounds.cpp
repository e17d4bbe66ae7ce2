// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lyricsbounds.h"

namespace vell {

using namespace lyricsbounds;

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

bool withinLyricsBounds(const QString &text)
{
    if (text.size() > MaxTextLength)
        return false;
    qsizetype lines = 1;
    qsizetype length = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            if (++lines > MaxLines)
                return false;
            length = 0;
        } else if (c != u'\r' && ++length > MaxLineLength) {
            return false;
        }
    }
    return true;
}

QString boundLyricsText(const QString &text)
{
    if (withinLyricsBounds(text))
        return text;
    QString out;
    out.reserve(std::min(text.size(), MaxTextLength));
    qsizetype lines = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && lines < MaxLines) {
        qsizetype end = i;
        while (end < n && text.at(end) != u'\n')
            ++end;
        // The line without its break (a "\r" before "\n" stays with the break).
        qsizetype contentEnd = end;
        while (contentEnd > i && isLineBreak(text.at(contentEnd - 1)))
            --contentEnd;
        qsizetype cut = std::min(contentEnd, i + MaxLineLength);
        if (cut < contentEnd && cut > i && text.at(cut - 1).isHighSurrogate())
            --cut;
        const qsizetype breakLength = end < n ? 1 : 0;
        if (out.size() + (cut - i) + breakLength > MaxTextLength)
            break;
        out += QStringView(text).mid(i, cut - i);
        if (breakLength)
            out += u'\n';
        ++lines;
        i = end + 1;
    }
    if (out.endsWith(u'\n') && (lines == MaxLines || i < n))
        out.chop(1);
    return out;
}

LyricsDoc boundLyrics(LyricsDoc doc)
{
    if (!withinLyricsBounds(doc.body))
        doc.body = boundLyricsText(doc.body);
    return doc;
}

} // namespace vell
