// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTextDocument>

namespace vell {

// Wrapped, centred text with the overlay's outline: two soft shadows under it (1 px down with a
// 1.5 px blur, and centred with a 1 px blur). An optional lead is drawn first in its own font and
// colour, followed by a space (the note's bold title before the artist). Drawn once per change,
// never per frame; the software scene graph has no effects, so the shadows are painted here.
class OutlinedText : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QString lead READ lead WRITE setLead NOTIFY changed)
    Q_PROPERTY(QColor leadColor READ leadColor WRITE setLeadColor NOTIFY changed)
    Q_PROPERTY(QFont leadFont READ leadFont WRITE setLeadFont NOTIFY changed)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY changed)
    // Transparent draws no shadow.
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)

public:
    explicit OutlinedText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QString lead() const { return m_lead; }
    void setLead(const QString &lead);
    QColor leadColor() const { return m_leadColor; }
    void setLeadColor(const QColor &color);
    QFont leadFont() const { return m_leadFont; }
    void setLeadFont(const QFont &font);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal lineHeight);
    QColor shadowColor() const { return m_shadow; }
    void setShadowColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relayout();

    QString m_text;
    QColor m_color { Qt::white };
    QFont m_font;
    QString m_lead;
    QColor m_leadColor { Qt::white };
    QFont m_leadFont;
    qreal m_lineHeight = 1.5;
    QColor m_shadow { Qt::transparent };
    QTextDocument m_doc;
    QTextDocument m_mask; // the same text in black, for the shadows
};

} // namespace vell
