// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt Quick window (software scene graph, as the program uses here) with one band that fills across
// 600 px every 2.5 s, like a line's fill: a frame on every tick of the animation clock. "grow" (the
// default) is a rectangle whose width grows, so each frame repaints the whole rectangle; "strip" adds a
// node for the pixels gained since the last frame, so each frame repaints only those. Size and mode from
// the arguments (default 1100 720 grow).
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <cmath>

// The band drawn one gained strip at a time, every strip a node of its own until the band starts again.
class Strips : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(qreal fill MEMBER m_fill WRITE setFill)
public:
    Strips() { setFlag(ItemHasContents); }
    void setFill(qreal fill)
    {
        m_fill = fill;
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override
    {
        if (!node)
            node = new QSGNode;
        const int edge = int(std::lround(m_fill));
        if (edge < m_drawn) {
            node->removeAllChildNodes();
            m_drawn = 0;
        }
        if (edge > m_drawn) {
            QSGRectangleNode *strip = window()->createRectangleNode();
            strip->setColor(QColor(0xff, 0x7a, 0xa0));
            strip->setRect(QRectF(m_drawn, 0, edge - m_drawn, height()));
            node->appendChildNode(strip);
            m_drawn = edge;
        }
        return node;
    }

private:
    qreal m_fill = 0;
    int m_drawn = 0;
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int width = args.size() > 2 ? args[1].toInt() : 1100;
    const int height = args.size() > 2 ? args[2].toInt() : 720;
    const bool strips = args.size() > 3 && args[3] == QLatin1String("strip");
    qmlRegisterType<Strips>("Floor", 1, 0, "Strips");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(strips ? R"(
import QtQuick
import Floor
Window {
    visible: true
    color: "#1b1619"
    Strips {
        x: 40; y: 40; width: 600; height: 52
        NumberAnimation on fill { from: 0; to: 600; duration: 2500; loops: Animation.Infinite }
    }
})"
                             : R"(
import QtQuick
Window {
    visible: true
    color: "#1b1619"
    Rectangle {
        x: 40; y: 40; height: 52; color: "#ff7aa0"
        NumberAnimation on width { from: 0; to: 600; duration: 2500; loops: Animation.Infinite }
    }
})",
        QUrl());
    QObject *window = component.create();
    if (!window) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    static_cast<QQuickWindow *>(window)->resize(width, height);
    return app.exec();
}

#include "floor_quick.moc"
