// SPDX-License-Identifier: GPL-3.0-or-later
// The same picture without a scene graph: a QRasterWindow that repaints only the pixels the growing
// rectangle gained, on a 16 ms precise timer. Size from the arguments (default 1100 720).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

namespace {

class Fill : public QRasterWindow
{
public:
    Fill()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const int w = int((m_clock.elapsed() % 2500) * 600 / 2500);
            if (w == m_width)
                return;
            update(w > m_width ? QRect(40 + m_width, 40, w - m_width, 52) : QRect(40, 40, 600, 52));
            m_width = w;
        });
        m_timer.start(16);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x1b, 0x16, 0x19));
        p.fillRect(QRect(40, 40, m_width, 52), QColor(0xff, 0x7a, 0xa0));
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_width = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    Fill window;
    window.resize(args.size() > 2 ? args[1].toInt() : 1100, args.size() > 2 ? args[2].toInt() : 720);
    window.show();
    return app.exec();
}
