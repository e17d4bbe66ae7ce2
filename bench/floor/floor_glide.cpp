// SPDX-License-Identifier: GPL-3.0-or-later
// The stage's work with nothing else of the program: a Qt Quick window (software scene graph) with a
// column of 64 lines of text, each line one image node under an opacity node, as the lyric line draws
// a settled line. A new line every 2.7 s: the column glides one line up in 0.52 s (the stage's curve,
// whole pixels), the old and new current lines fade their opacity in 0.4 s; between glides the
// current line fills, one node per frame for the pixels it gained. Two gradient fades at the top and
// bottom edges. It prints the median time of a frame (update request to the frame's end, ns) of the
// frames in a glide and of the filling ones, every 10 s and at SIGTERM:
//   bench_floor_glide [W H] [nofade]
#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTransformNode>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double LinePeriod = 2.7; // s
constexpr int GlideMs = 520;
constexpr int FadeMs = 400;
constexpr int FontPx = 34;
constexpr int Pitch = 70; // line height plus spacing

QEasingCurve glideCurve()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1), QPointF(1, 1));
    return c;
}

QStringList lines()
{
    static const char *words[] = { "light", "over", "the", "water", "falls", "into", "evening", "songs", "remain",
        "where", "silver", "rivers", "turn", "harbour", "lantern", "quiet" };
    QRandomGenerator rng(64);
    QStringList out;
    for (int i = 0; i < 64; ++i) {
        QStringList w;
        for (int k = 0, n = 4 + int(rng.bounded(5)); k < n; ++k)
            w << QString::fromLatin1(words[rng.bounded(16)]);
        out << w.join(QLatin1Char(' '));
    }
    return out;
}

} // namespace

// Asks for a frame on every tick of the animation clock, as the program's lyric driver does.
class Ticker : public QAbstractAnimation
{
public:
    explicit Ticker(QQuickItem *item)
        : m_item(item)
    { }
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { m_item->update(); }

private:
    QQuickItem *m_item;
};

class Stage : public QQuickItem
{
    Q_OBJECT
public:
    Stage()
    {
        setFlag(ItemHasContents);
        m_clock.start();
        m_lines = lines();
    }

    const char *phase() const
    {
        const double t = m_clock.elapsed() / 1000.0;
        return std::fmod(t, LinePeriod) * 1000 < GlideMs ? "glide" : "fill";
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        auto *column = static_cast<QSGTransformNode *>(old);
        if (!column) {
            column = new QSGTransformNode;
            QFont font(QStringLiteral("sans"));
            font.setPixelSize(FontPx);
            font.setBold(true);
            for (const QString &text : m_lines) {
                QImage image(int(width()) - 96, 2 * Pitch, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                p.setFont(font);
                p.setPen(QColor(0xff, 0x7a, 0xa0));
                p.drawText(QRect(0, 0, image.width(), Pitch), Qt::AlignCenter, text);
                p.setPen(QColor(0xf4, 0xf4, 0xf5));
                p.drawText(QRect(0, Pitch, image.width(), Pitch), Qt::AlignCenter, text);
                p.end();
                Line line;
                line.texture = window()->createTextureFromImage(image);
                line.ink = QFontMetrics(font).horizontalAdvance(text);
                line.opacity = new QSGOpacityNode;
                line.opacity->setOpacity(0.42);
                line.transform = new QSGTransformNode;
                line.opacity->appendChildNode(line.transform);
                m_nodes.push_back(line);
                settle(m_nodes.back(), 0, false);
            }
            for (size_t i = 0; i < m_nodes.size(); ++i) {
                QMatrix4x4 m;
                m.translate(48, double(i) * Pitch);
                m_nodes[i].transform->setMatrix(m);
            }
        }
        const double t = m_clock.elapsed() / 1000.0;
        const int current = std::min(int(t / LinePeriod), int(m_nodes.size()) - 1);
        const double into = t - current * LinePeriod;
        if (current != m_current) {
            if (m_current >= 0)
                settle(m_nodes[size_t(m_current)], 0, true);
            m_previous = m_current;
            m_current = current;
        }
        // The glide: the current line's middle at 42 % of the height.
        const double to = current * Pitch + Pitch / 2.0 - 0.42 * height();
        const double from = to - Pitch;
        const double p = glideCurve().valueForProgress(std::clamp(into * 1000 / GlideMs, 0.0, 1.0));
        const double y = std::round(from + (to - from) * p);
        QMatrix4x4 m;
        m.translate(0, -y);
        if (m != column->matrix())
            column->setMatrix(m);
        // Only the lines on the stage are in the scene, as a list view culls the others.
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            Line &line = m_nodes[i];
            const double top = double(i) * Pitch - y;
            const bool shown = top + Pitch > 0 && top < height();
            if (shown != (line.opacity->parent() != nullptr)) {
                if (shown)
                    column->appendChildNode(line.opacity);
                else
                    column->removeChildNode(line.opacity);
            }
        }
        // The fades of opacity.
        const double f = std::clamp(into * 1000 / FadeMs, 0.0, 1.0);
        Line &now = m_nodes[size_t(current)];
        if (now.opacity->opacity() != 0.42 + 0.58 * f)
            now.opacity->setOpacity(0.42 + 0.58 * f);
        if (m_previous >= 0) {
            Line &before = m_nodes[size_t(m_previous)];
            if (before.opacity->opacity() != 1 - 0.7 * f)
                before.opacity->setOpacity(1 - 0.7 * f);
        }
        // The fill: the ink across in 2 s after the glide.
        const double fill = std::clamp((into - GlideMs / 1000.0) / 2.0, 0.0, 1.0);
        const int left = (int(width()) - 96 - now.ink) / 2;
        const int edge = left + int(std::lround(fill * now.ink));
        if (edge > now.edge) {
            if (now.strips >= 16)
                settle(now, edge, false);
            else {
                now.transform->appendChildNode(band(now, now.edge, edge, false));
                now.edge = edge;
                ++now.strips;
            }
        }
        return column;
    }

private:
    struct Line {
        QSGTexture *texture = nullptr;
        QSGOpacityNode *opacity = nullptr;
        QSGTransformNode *transform = nullptr;
        int ink = 0;
        int edge = 0;
        int strips = 0;
    };

    QSGImageNode *band(const Line &line, int x0, int x1, bool unsung)
    {
        QSGImageNode *node = window()->createImageNode();
        node->setTexture(line.texture);
        node->setFiltering(QSGTexture::Nearest);
        node->setRect(QRectF(x0, 0, x1 - x0, Pitch));
        node->setSourceRect(QRectF(x0, unsung ? Pitch : 0, x1 - x0, Pitch));
        return node;
    }

    // The line drawn anew: sung up to `edge`, unsung after it (all sung when `sung`).
    void settle(Line &line, int edge, bool sung)
    {
        const int w = int(width()) - 96;
        line.transform->removeAllChildNodes();
        if (sung) {
            line.transform->appendChildNode(band(line, 0, w, false));
            line.edge = w;
        } else {
            if (edge > 0)
                line.transform->appendChildNode(band(line, 0, edge, false));
            line.transform->appendChildNode(band(line, edge, w, true));
            line.edge = std::max(edge, (w - line.ink) / 2);
        }
        line.strips = 0;
    }

    QElapsedTimer m_clock;
    QStringList m_lines;
    std::vector<Line> m_nodes;
    int m_current = -1, m_previous = -1;
};

namespace {

int stopPipe[2];

void onTerm(int)
{
    const char b = 1;
    [[maybe_unused]] auto n = ::write(stopPipe[1], &b, 1);
}

double median(std::vector<qint64> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return double(v[v.size() / 2]) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0"); // one wake-up per frame, as the program runs
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int width = args.size() > 2 ? args[1].toInt() : 1100;
    const int height = args.size() > 2 ? args[2].toInt() : 720;
    const bool fades = !args.contains(QLatin1String("nofade"));
    qmlRegisterType<Stage>("Floor", 1, 0, "Stage");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArray(R"(
import QtQuick
import Floor
Window {
    x: 0; y: 0; width: WIDTH; height: HEIGHT
    visible: true
    color: "#1b1619"
    Stage { id: stage; anchors.fill: parent }
    Rectangle {
        visible: FADES; width: parent.width; height: parent.height * 0.14
        gradient: Gradient { GradientStop { position: 0; color: "#1b1619" } GradientStop { position: 1; color: "#001b1619" } }
    }
    Rectangle {
        visible: FADES; anchors.bottom: parent.bottom; width: parent.width; height: parent.height * 0.14
        gradient: Gradient { GradientStop { position: 0; color: "#001b1619" } GradientStop { position: 1; color: "#1b1619" } }
    }
})")
                          .replace("FADES", fades ? "true" : "false")
                          .replace("WIDTH", QByteArray::number(width))
                          .replace("HEIGHT", QByteArray::number(height)),
        QUrl());
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    if (!window) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    auto *stage = window->findChild<Stage *>();
    Ticker ticker(stage);
    ticker.start();

    // Frame times: from the update request reaching the window to the frame's end.
    QElapsedTimer ns;
    ns.start();
    qint64 requested = -1;
    std::vector<qint64> glide, fill;
    struct Filter : QObject {
        qint64 *requested;
        QElapsedTimer *ns;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::UpdateRequest)
                *requested = ns->nsecsElapsed();
            return false;
        }
    } filter;
    filter.requested = &requested;
    filter.ns = &ns;
    window->installEventFilter(&filter);
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window,
        [&] {
            if (requested < 0)
                return;
            (std::strcmp(stage->phase(), "glide") == 0 ? glide : fill).push_back(ns.nsecsElapsed() - requested);
            requested = -1;
        },
        Qt::DirectConnection);
    auto report = [&] {
        const double g = median(glide), f = median(fill);
        std::fprintf(stderr, "frames: glide %zu, median %.1f us; fill %zu, median %.1f us; glide/fill %.2f\n",
            glide.size(), g, fill.size(), f, f > 0 ? g / f : 0.0);
    };
    QTimer every;
    QObject::connect(&every, &QTimer::timeout, report);
    every.start(10000);
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, stopPipe);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [&] {
        report();
        QCoreApplication::quit();
    });
    std::signal(SIGTERM, onTerm);
    return app.exec();
}

#include "floor_glide.moc"
