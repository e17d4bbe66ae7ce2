// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/tips/tipstore.h"

#include <algorithm>

namespace vell {

using namespace Qt::StringLiterals;

std::optional<Tip> makeTip(const QList<TimedLine> &lines, int lineIndex, int segment, TipRect rect, bool pinned)
{
    if (lineIndex < 0 || lineIndex >= lines.size())
        return std::nullopt;
    const TimedLine &line = lines[lineIndex];
    if (segment < 0 || segment >= line.segs.size())
        return std::nullopt;
    const TokenRef &ref = line.segs[segment].tok;
    if (!ref || ref.ti() < 0 || ref->k == u"s" || ref->k == u"x")
        return std::nullopt;
    Tip tip { line, *ref, {}, rect, pinned, lineIndex, segment };
    // A real analysis puts a word under one or two spans; a few more still fit on screen, and a
    // record that stacks hundreds would push the tip far past the window.
    for (const Span &span : line.spans) {
        if (span.a <= ref.ti() && ref.ti() <= span.b)
            tip.spans.append(span);
        if (tip.spans.size() == MaxTipSpans)
            break;
    }
    return tip;
}

QPointF placeTip(const TipRect &token, QSizeF tip, QSizeF area)
{
    const double w = tip.width();
    const double h = tip.height();
    double top = token.top - h - 10;
    if (top < 60)
        top = token.bottom + 10;
    // In a window too short for the tip, its top stays in place and the bottom gives.
    top = std::max(60.0, std::min(top, area.height() - h - 8));
    double left = token.left + token.width / 2 - w / 2;
    left = std::max(8.0, std::min(left, area.width() - w - 8));
    return { left, top };
}

TipStore::TipStore(QObject *parent)
    : QObject(parent)
{ }

void TipStore::replace(std::optional<Tip> next)
{
    if (next == m_tip)
        return;
    const bool another = next && (!m_tip || m_tip->lineIndex != next->lineIndex || m_tip->segment != next->segment);
    m_tip = std::move(next);
    if (another)
        ++m_serial;
    Q_EMIT changed();
}

QString TipStore::text() const
{
    return m_tip ? m_tip->tok.t : QString();
}

QString TipStore::reading() const
{
    return m_tip ? m_tip->tok.r : QString();
}

QString TipStore::pos() const
{
    return m_tip ? m_tip->tok.pos : QString();
}

QString TipStore::meaning() const
{
    return m_tip ? m_tip->tok.g : QString();
}

QString TipStore::lemma() const
{
    if (!m_tip || m_tip->tok.lm.isEmpty() || m_tip->tok.lm == m_tip->tok.t)
        return {};
    if (m_tip->tok.lr.isEmpty())
        return m_tip->tok.lm;
    return m_tip->tok.lm + u"（"_s + m_tip->tok.lr + u"）"_s;
}

QVariantList TipStore::spansVariant() const
{
    QVariantList list;
    if (!m_tip)
        return list;
    for (const Span &span : m_tip->spans)
        list.append(QVariantMap { { u"kind"_s, span.k == u"g" ? u"g"_s : u"f"_s }, { u"label"_s, span.label },
            { u"meaning"_s, span.g }, { u"note"_s, span.n } });
    return list;
}

QRectF TipStore::rect() const
{
    if (!m_tip)
        return {};
    const TipRect &r = m_tip->rect;
    return QRectF(r.left, r.top, r.width, r.bottom - r.top);
}

void TipStore::show(Tip tip)
{
    replace(std::move(tip));
}

void TipStore::leave()
{
    if (m_tip && !m_tip->pinned)
        replace(std::nullopt);
}

void TipStore::close()
{
    replace(std::nullopt);
}

void TipStore::setLines(QList<TimedLine> lines)
{
    m_lines = std::move(lines);
    close();
}

namespace {

TipRect tipRect(QRectF rect)
{
    return { rect.left(), rect.top(), rect.bottom(), rect.width() };
}

} // namespace

void TipStore::enter(int lineIndex, int segment, QRectF rect)
{
    if (pinned())
        return;
    if (std::optional<Tip> tip = makeTip(m_lines, lineIndex, segment, tipRect(rect), false))
        show(std::move(*tip));
}

void TipStore::exit(int lineIndex, int segment)
{
    // Another token's enter may come first when the pointer crosses from one line to the next.
    if (m_tip && m_tip->lineIndex == lineIndex && m_tip->segment == segment)
        leave();
}

void TipStore::tap(int lineIndex, int segment, QRectF rect)
{
    if (pinned() && m_tip->lineIndex == lineIndex && m_tip->segment == segment) {
        close();
        return;
    }
    if (std::optional<Tip> tip = makeTip(m_lines, lineIndex, segment, tipRect(rect), true))
        show(std::move(*tip));
}

bool TipStore::closePinned()
{
    if (!pinned())
        return false;
    close();
    return true;
}

QPointF TipStore::place(
    double width, double height, double areaWidth, double areaHeight, double originX, double originY) const
{
    if (!m_tip)
        return {};
    TipRect rect = m_tip->rect;
    rect.left -= originX;
    rect.top -= originY;
    rect.bottom -= originY;
    return placeTip(rect, QSizeF(width, height), QSizeF(areaWidth, areaHeight));
}

} // namespace vell
