// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/outlinedtext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>
#include <vector>

namespace vell {

namespace {

// A Gaussian blur of the alpha of `image`, moved down by `dy` pixels, as coverage 0..1 per pixel.
std::vector<float> blurredAlpha(const QImage &image, double sigma, int dy)
{
    const int w = image.width();
    const int h = image.height();
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &k : kernel)
        k /= sum;
    std::vector<float> across(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int sx = x + i;
                if (sx >= 0 && sx < w)
                    v += kernel[size_t(i + radius)] * row[sx];
            }
            across[size_t(y) * size_t(w) + size_t(x)] = v / 255.0f;
        }
    }
    std::vector<float> out(across.size(), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int sy = y - dy + i;
                if (sy >= 0 && sy < h)
                    v += kernel[size_t(i + radius)] * across[size_t(sy) * size_t(w) + size_t(x)];
            }
            out[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    return out;
}

void fill(QTextDocument &doc, const QString &lead, const QFont &leadFont, const QColor &leadColor, const QString &text,
    const QFont &font, const QColor &color, qreal lineHeight)
{
    doc.clear();
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    if (!lead.isEmpty()) {
        QTextCharFormat f;
        f.setFont(leadFont);
        f.setForeground(leadColor);
        cursor.insertText(lead, f);
        if (!text.isEmpty()) {
            QTextCharFormat space;
            space.setFont(font);
            cursor.insertText(QStringLiteral(" "), space);
        }
    }
    QTextCharFormat f;
    f.setFont(font);
    f.setForeground(color);
    cursor.insertText(text, f);
}

} // namespace

OutlinedText::OutlinedText(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_font.setPixelSize(15);
    m_leadFont = m_font;
    connect(this, &OutlinedText::changed, this, &OutlinedText::relayout);
}

#define VELL_SETTER(name, member, type)                                                                                \
    void OutlinedText::name(type value)                                                                                \
    {                                                                                                                  \
        if (value == member)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT changed();                                                                                              \
    }
VELL_SETTER(setText, m_text, const QString &)
VELL_SETTER(setColor, m_color, const QColor &)
VELL_SETTER(setFont, m_font, const QFont &)
VELL_SETTER(setLead, m_lead, const QString &)
VELL_SETTER(setLeadColor, m_leadColor, const QColor &)
VELL_SETTER(setLeadFont, m_leadFont, const QFont &)
VELL_SETTER(setLineHeight, m_lineHeight, qreal)
VELL_SETTER(setShadowColor, m_shadow, const QColor &)
#undef VELL_SETTER

void OutlinedText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void OutlinedText::relayout()
{
    fill(m_doc, m_lead, m_leadFont, m_leadColor, m_text, m_font, m_color, m_lineHeight);
    fill(m_mask, m_lead, m_leadFont, Qt::black, m_text, m_font, Qt::black, m_lineHeight);
    const qreal w = width() > 0 ? width() : -1;
    m_doc.setTextWidth(w);
    m_mask.setTextWidth(w);
    setImplicitWidth(std::ceil(m_doc.idealWidth()));
    setImplicitHeight(m_text.isEmpty() && m_lead.isEmpty() ? 0 : std::ceil(m_doc.size().height()));
    update();
}

void OutlinedText::paint(QPainter *painter)
{
    if (m_text.isEmpty() && m_lead.isEmpty())
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    if (m_shadow.alpha() > 0) {
        const QSize size(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            p.scale(dpr, dpr);
            m_mask.drawContents(&p);
        }
        const std::vector<float> low = blurredAlpha(mask, 0.75 * dpr, int(std::lround(dpr)));
        const std::vector<float> around = blurredAlpha(mask, 0.5 * dpr, 0);
        QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
        const float alpha = float(m_shadow.alphaF());
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const size_t i = size_t(y) * size_t(size.width()) + size_t(x);
                const float a1 = std::min(1.0f, low[i]) * alpha;
                const float a2 = std::min(1.0f, around[i]) * alpha;
                row[x] = qPremultiply(qRgba(
                    m_shadow.red(), m_shadow.green(), m_shadow.blue(), int(std::lround((a1 + a2 * (1 - a1)) * 255))));
            }
        }
        shadow.setDevicePixelRatio(dpr);
        painter->drawImage(QPointF(0, 0), shadow);
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    m_doc.drawContents(painter);
}

} // namespace vell
