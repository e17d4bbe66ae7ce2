// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/outlinedtext.h"

#include "interface/lyricview/outline.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>
#include <vector>

namespace vell {

namespace {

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
        QImage shadow = outlineShadow(mask, m_shadow, dpr);
        shadow.setDevicePixelRatio(dpr);
        painter->drawImage(QPointF(0, 0), shadow);
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    m_doc.drawContents(painter);
}

} // namespace vell
