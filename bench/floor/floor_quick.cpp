// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt Quick window (software scene graph, as the program uses here) with one rectangle that grows
// across 600 px every 2.5 s, like a line's fill: a frame on every tick of the animation clock and a
// small dirty region each time. Size from the arguments (default 1100 720).
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int width = args.size() > 2 ? args[1].toInt() : 1100;
    const int height = args.size() > 2 ? args[2].toInt() : 720;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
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
