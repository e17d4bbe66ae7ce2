// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyrics/timedline.h"

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>

#include <optional>

namespace vell {

// A token's box relative to the main window's content area.
struct TipRect {
    double left = 0;
    double top = 0;
    double bottom = 0;
    double width = 0;
    bool operator==(const TipRect &) const = default;
};

// The word tip: the token, the line's spans that cover it (in the line's order), where the token is drawn,
// and whether the tip is pinned. lineIndex and segment say which displayed token it is.
struct Tip {
    TimedLine line;
    Token tok;
    QList<Span> spans;
    TipRect rect;
    bool pinned = false;
    int lineIndex = -1;
    int segment = -1;
    bool operator==(const Tip &) const = default;
};

// The most spans one tip lists.
inline constexpr qsizetype MaxTipSpans = 4;

// The tip of a displayed token: only a segment with a token and its index (a word or a particle) gets one.
// It lists the first MaxTipSpans spans that cover the token.
std::optional<Tip> makeTip(const QList<TimedLine> &lines, int lineIndex, int segment, TipRect rect, bool pinned);

// Where a tip of size `tip` goes in an area of size `area`: above the token, or below it when that would
// come within 60 px of the top; always at least 60 px from the top and 8 px from the other edges.
QPointF placeTip(const TipRect &token, QSizeF tip, QSizeF area);

// The word tip of the main window's stage. The stage reports the pointer on tokens (`enter`, `exit`,
// `tap`) and on lines (`closePinned`); the displayed lines and the current line come from the main view.
class TipStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the main window's interface")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(int lineIndex READ lineIndex NOTIFY changed)
    Q_PROPERTY(int segment READ segment NOTIFY changed)
    // Grows whenever another token's tip appears (the view fades it in).
    Q_PROPERTY(int serial READ serial NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString reading READ reading NOTIFY changed)
    Q_PROPERTY(QString pos READ pos NOTIFY changed)
    Q_PROPERTY(QString meaning READ meaning NOTIFY changed)
    // The dictionary form with its reading in full-width parentheses; empty when it is the text itself.
    Q_PROPERTY(QString lemma READ lemma NOTIFY changed)
    // The covering spans: kind ("f" phrase, "g" grammar), label, meaning, note.
    Q_PROPERTY(QVariantList spans READ spansVariant NOTIFY changed)
    Q_PROPERTY(QRectF rect READ rect NOTIFY changed)

public:
    explicit TipStore(QObject *parent = nullptr);

    const std::optional<Tip> &tip() const { return m_tip; }
    bool shown() const { return m_tip.has_value(); }
    bool pinned() const { return m_tip && m_tip->pinned; }
    int lineIndex() const { return m_tip ? m_tip->lineIndex : -1; }
    int segment() const { return m_tip ? m_tip->segment : -1; }
    int serial() const { return m_serial; }
    QString text() const;
    QString reading() const;
    QString pos() const;
    QString meaning() const;
    QString lemma() const;
    QVariantList spansVariant() const;
    QRectF rect() const;

    // Shows `tip`, replacing any other.
    void show(Tip tip);
    // Closes the tip unless it is pinned.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void close();

    // The lines the stage shows now; any tip closes, since it may be about a line that is gone.
    void setLines(QList<TimedLine> lines);
    const QList<TimedLine> &lines() const { return m_lines; }

    // The pointer came onto a token (an unpinned tip unless one is pinned), or left it.
    Q_INVOKABLE void enter(int lineIndex, int segment, QRectF rect);
    Q_INVOKABLE void exit(int lineIndex, int segment);
    // A click on a token: pins its tip, or closes it when it is the pinned one.
    Q_INVOKABLE void tap(int lineIndex, int segment, QRectF rect);
    // A click elsewhere on a line: closes a pinned tip; false when none was pinned (the click seeks).
    Q_INVOKABLE bool closePinned();

    // placeTip() for the current tip, in an area whose top left corner is at (originX, originY) of the scene.
    Q_INVOKABLE QPointF place(
        double width, double height, double areaWidth, double areaHeight, double originX = 0, double originY = 0) const;

Q_SIGNALS:
    void changed();

private:
    void replace(std::optional<Tip> next);

    std::optional<Tip> m_tip;
    int m_serial = 0;
    QList<TimedLine> m_lines;
};

} // namespace vell
