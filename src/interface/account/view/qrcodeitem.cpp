// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/view/qrcodeitem.h"

#include "interface/account/qrcode.h"

#include <QPainter>

namespace vell {

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_path = {};
    m_size = 0;
    if (const auto symbol = QrSymbol::encode(text)) {
        m_path = qrPath(*symbol);
        m_size = qrDrawingSize(*symbol);
    }
    Q_EMIT textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (m_size <= 0)
        return;
    const double scale = std::min(1.0, std::min(width(), height()) / m_size);
    const double side = m_size * scale;
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(scale, scale);
    painter->fillPath(m_path, Qt::black);
}

} // namespace vell
