// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyricview/lyriclayout.h"

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QVariantList>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace vell {

// One lyric line: its segments laid out in balanced rows, readings above parts, phrase and grammar marks
// under them, and the sung part of every segment filled in the sung colour with a hard edge.
//
// The line is laid out once per change of its segments, font, width or alignment, and rasterised once per
// layout, colour or pixel-ratio change into one texture that holds it twice (sung and unsung). Each run of
// text is then drawn by a pair of image nodes that split its cell at the fill edge, so a change of `time`
// only moves node rectangles. All scene-graph state lives in the paint node; when the scene graph goes
// away it takes the node along and the next frame builds it again.
class LyricLine : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList segments READ segmentsVariant WRITE setSegmentsVariant NOTIFY segmentsChanged)
    Q_PROPERTY(QVariantList spans READ spansVariant WRITE setSpansVariant NOTIFY spansChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(qreal letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY letterSpacingChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(HAlignment horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY
            horizontalAlignmentChanged)
    Q_PROPERTY(QColor sungColor READ sungColor WRITE setSungColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor unsungColor READ unsungColor WRITE setUnsungColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor phraseColor READ phraseColor WRITE setPhraseColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor grammarColor READ grammarColor WRITE setGrammarColor NOTIFY colorsChanged)
    // The overlay's outline: two soft shadows under all text (1 px down with a 1.5 px blur, and centred with a
    // 1 px blur). Transparent, the default, draws none.
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY colorsChanged)
    Q_PROPERTY(bool rubyVisible READ rubyVisible WRITE setRubyVisible NOTIFY rubyVisibleChanged)
    Q_PROPERTY(bool marksVisible READ marksVisible WRITE setMarksVisible NOTIFY marksVisibleChanged)
    Q_PROPERTY(Fill fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(qreal time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY layoutChanged)
    // Word tokens (segments with parts) answer the pointer: a help cursor over them, and the token signals.
    Q_PROPERTY(bool tokensInteractive READ tokensInteractive WRITE setTokensInteractive NOTIFY tokensInteractiveChanged)
    // The token whose group is highlighted (-1: none): it and every token that shares a span with it get a
    // rounded background in highlightColor.
    Q_PROPERTY(int highlightSegment READ highlightSegment WRITE setHighlightSegment NOTIFY highlightChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY highlightChanged)
    Q_PROPERTY(int hoveredSegment READ hoveredSegment NOTIFY hoveredSegmentChanged)
    // While tokens are interactive the line takes the pointer itself: whether it is over the line, and the
    // cursor shown there away from the tokens (a help cursor over them).
    Q_PROPERTY(bool containsPointer READ containsPointer NOTIFY containsPointerChanged)
    Q_PROPERTY(Qt::CursorShape lineCursor READ lineCursor WRITE setLineCursor NOTIFY lineCursorChanged)
    // How many times the line has been laid out; for tests and diagnostics.
    Q_PROPERTY(int layoutCount READ layoutCount NOTIFY layoutChanged)

public:
    enum class Fill { Future, Current, Past };
    Q_ENUM(Fill)
    enum HAlignment { AlignLeft = Qt::AlignLeft, AlignRight = Qt::AlignRight, AlignHCenter = Qt::AlignHCenter };
    Q_ENUM(HAlignment)

    explicit LyricLine(QQuickItem *parent = nullptr);
    ~LyricLine() override;

    const QList<LyricSegment> &segmentList() const { return m_segments; }
    void setSegments(const QList<LyricSegment> &segments);
    QVariantList segmentsVariant() const;
    void setSegmentsVariant(const QVariantList &segments);

    const QList<LyricSpan> &spanList() const { return m_spans; }
    void setSpans(const QList<LyricSpan> &spans);
    QVariantList spansVariant() const;
    void setSpansVariant(const QVariantList &spans);

    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    qreal letterSpacing() const { return m_letterSpacing; }
    void setLetterSpacing(qreal em);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal lineHeight);
    HAlignment horizontalAlignment() const { return m_alignment; }
    void setHorizontalAlignment(HAlignment alignment);

    QColor sungColor() const { return m_sung; }
    void setSungColor(const QColor &color);
    QColor unsungColor() const { return m_unsung; }
    void setUnsungColor(const QColor &color);
    QColor phraseColor() const { return m_phrase; }
    void setPhraseColor(const QColor &color);
    QColor grammarColor() const { return m_grammar; }
    void setGrammarColor(const QColor &color);
    QColor shadowColor() const { return m_shadow; }
    void setShadowColor(const QColor &color);

    bool rubyVisible() const { return m_rubyVisible; }
    void setRubyVisible(bool visible);
    bool marksVisible() const { return m_marksVisible; }
    void setMarksVisible(bool visible);

    Fill fill() const { return m_fill; }
    void setFill(Fill fill);
    qreal time() const { return m_time; }
    void setTime(qreal time);

    bool tokensInteractive() const { return m_interactive; }
    void setTokensInteractive(bool on);
    int highlightSegment() const { return m_highlight; }
    void setHighlightSegment(int segment);
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color);
    int hoveredSegment() const { return m_hovered; }
    bool containsPointer() const { return m_containsPointer; }
    Qt::CursorShape lineCursor() const { return m_lineCursor; }
    void setLineCursor(Qt::CursorShape shape);
    // A segment that stands for a word token: it has parts (blanks and symbols have none).
    bool isToken(int segment) const;
    // The highlighted token and the tokens that share a span with it, in order.
    QList<int> highlightGroup() const;
    // Their backgrounds, one per token and row, in item coordinates.
    QList<QRectF> highlightRects();

    // Progress of a segment as the fill draws it (0 to 1).
    double progress(int segment) const;

    // Geometry for hit testing and tip placement, in item coordinates.
    int rowCount();
    Q_INVOKABLE int segmentAt(QPointF point);
    Q_INVOKABLE QRectF rowRect(int row);
    Q_INVOKABLE QRectF segmentRect(int segment);
    // The word token under a point, -1 when none.
    Q_INVOKABLE int tokenAt(QPointF point);

    // Lays out now if anything changed since the last layout (otherwise that waits for the next polish).
    const LyricLayout &layout();
    int layoutCount() const { return m_layoutCount; }
    // How many times the line has been rasterised.
    int rasterCount() const { return m_rasterCount.load(); }

Q_SIGNALS:
    void segmentsChanged();
    void spansChanged();
    void fontChanged();
    void letterSpacingChanged();
    void lineHeightChanged();
    void horizontalAlignmentChanged();
    void colorsChanged();
    void rubyVisibleChanged();
    void marksVisibleChanged();
    void fillChanged();
    void timeChanged();
    void layoutChanged();
    void tokensInteractiveChanged();
    void highlightChanged();
    void hoveredSegmentChanged();
    void containsPointerChanged();
    void lineCursorChanged();
    // The pointer came onto a word token, or left it; rect is the token's box in scene coordinates.
    void tokenEntered(int segment, QRectF rect);
    void tokenExited(int segment);
    void tokenClicked(int segment, QRectF rect);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void updatePolish() override;
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void releaseResources() override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    void invalidateLayout();
    void invalidateRaster();
    void ensureLayout();
    void updateProgress();
    void hoverAt(std::optional<QPointF> point);
    QRectF sceneRectOf(int segment);
    // Whether the current fill edges sit on other device pixels than when last asked.
    bool edgesMoved();

    QList<LyricSegment> m_segments;
    QList<LyricSpan> m_spans;
    QFont m_font;
    qreal m_letterSpacing = 0.02;
    qreal m_lineHeight = 1.5;
    HAlignment m_alignment = AlignLeft;
    QColor m_sung { 0xff, 0xff, 0xff };
    QColor m_unsung { 0xff, 0xff, 0xff, 0x8c };
    QColor m_phrase { 0xff, 0xff, 0xff, 0x99 };
    QColor m_grammar { 0xff, 0xff, 0xff, 0x8c };
    QColor m_shadow { Qt::transparent };
    bool m_rubyVisible = true;
    bool m_marksVisible = true;
    Fill m_fill = Fill::Future;
    qreal m_time = 0;

    LyricLayout m_layout;
    bool m_layoutDirty = true;
    int m_layoutCount = 0;
    quint64 m_rasterSerial = 1; // bumped whenever the texture must be made again
    // The fill edges of the last frame asked for, per run (see edgesMoved).
    std::vector<std::pair<int, int>> m_edgeKeys;
    quint64 m_edgeSerial = 0;
    double m_edgeDpr = 0;
    std::atomic<int> m_rasterCount { 0 };
    std::vector<double> m_progress; // per segment

    bool m_interactive = false;
    int m_highlight = -1;
    QColor m_highlightColor { Qt::transparent };
    quint64 m_highlightSerial = 1; // bumped whenever the highlight must be drawn again
    int m_hovered = -1;
    bool m_containsPointer = false;
    Qt::CursorShape m_lineCursor = Qt::ArrowCursor;
    std::optional<QPointF> m_hoverPoint; // where the last hover was looked up; unset after a layout
    int m_pressed = -1;
};

} // namespace vell
