// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/boundedtext.h"

#include <QTextBoundaryFinder>

namespace vell::bounded {

namespace {

constexpr QChar Ellipsis(0x2026);
// A grapheme longer than this is cut inside (only a crafted text has one).
constexpr qsizetype GraphemeSlack = 32;

QString flatten(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

} // namespace

QString cut(QStringView text, qsizetype maxChars, bool oneLine)
{
    if (maxChars <= 0)
        return {};
    if (text.size() <= maxChars)
        return oneLine ? flatten(text.toString()) : text.toString();
    const qsizetype room = maxChars - 1; // for the ellipsis
    // Only the start is looked at, with enough after the cut to see where its grapheme ends.
    const QString head = text.left(room + GraphemeSlack).toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(room);
    qsizetype end = graphemes.isAtBoundary() ? room : graphemes.toPreviousBoundary();
    if (end <= 0) {
        // One grapheme fills the room: cut it, but never between the halves of a surrogate pair.
        end = room;
        if (end > 0 && head.at(end - 1).isHighSurrogate())
            --end;
    }
    while (end > 0 && head.at(end - 1).isSpace())
        --end;
    QString kept = head.left(end);
    if (oneLine)
        kept = flatten(std::move(kept));
    return kept + Ellipsis;
}

} // namespace vell::bounded
