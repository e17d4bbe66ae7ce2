// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickPaintedItem>

namespace vell {

// The QR Code of `text` as a vector drawing, dark modules on white: 6 px per module with one
// module of quiet zone, centred in the item and scaled down only if it would not fit.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int drawingSize READ drawingSize NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int drawingSize() const { return m_size; }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QPainterPath m_path;
    int m_size = 0;
};

} // namespace vell
