// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/overlayposition.h"

#include "core/json.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell::overlaypos {

std::optional<QPoint> parse(const QString &text)
{
    const Json doc = parseJson(text);
    if (!doc.is_object())
        return std::nullopt;
    auto coordinate = [&doc](const char *key) -> std::optional<int> {
        if (!doc.contains(key) || !doc[key].is_number())
            return std::nullopt;
        const double v = doc[key].get<double>();
        if (!std::isfinite(v) || std::abs(v) > 1e7)
            return std::nullopt;
        return int(std::lround(v));
    };
    const auto x = coordinate("x");
    const auto y = coordinate("y");
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

QString format(QPoint physical)
{
    Json j = Json::object();
    j["x"] = physical.x();
    j["y"] = physical.y();
    return dumpJsonQ(j);
}

QList<Screen> screens()
{
    QList<Screen> list;
    for (const QScreen *screen : QGuiApplication::screens())
        list << Screen { screen->geometry(), screen->devicePixelRatio() };
    return list;
}

namespace {

// Half-open, like the backend's test of the window's centre.
bool holds(const QRect &r, QPoint p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

QRect physicalRect(const Screen &s)
{
    return QRect(s.logical.topLeft(),
        QSize(int(std::lround(s.logical.width() * s.scale)), int(std::lround(s.logical.height() * s.scale))));
}

} // namespace

QPoint toPhysical(QPoint logical, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return logical;
    const Screen *on = &screens.first();
    for (const Screen &s : screens)
        if (holds(s.logical, logical)) {
            on = &s;
            break;
        }
    const QPoint origin = on->logical.topLeft();
    const QPointF d = QPointF(logical - origin) * on->scale;
    return origin + QPoint(int(std::lround(d.x())), int(std::lround(d.y())));
}

QPoint toLogical(QPoint physical, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return physical;
    const Screen *on = &screens.first();
    for (const Screen &s : screens)
        if (holds(physicalRect(s), physical)) {
            on = &s;
            break;
        }
    const QPoint origin = on->logical.topLeft();
    const QPointF d = QPointF(physical - origin) / on->scale;
    return origin + QPoint(int(std::lround(d.x())), int(std::lround(d.y())));
}

QPoint onScreen(QPoint logical, QSize size, const QList<Screen> &screens)
{
    const QPoint centre(logical.x() + size.width() / 2, logical.y() + size.height() / 2);
    const Screen *nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const Screen &s : screens) {
        if (holds(s.logical, centre))
            return logical;
        const QRect &r = s.logical;
        const double dx = std::max({ 0, r.left() - centre.x(), centre.x() - r.right() });
        const double dy = std::max({ 0, r.top() - centre.y(), centre.y() - r.bottom() });
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    if (!nearest)
        return logical;
    const QRect &r = nearest->logical;
    // A window wider than the screen keeps its left edge on it.
    const int x = std::max(r.left(), std::min(logical.x(), r.left() + r.width() - size.width()));
    const int y = std::max(r.top(), std::min(logical.y(), r.top() + r.height() - size.height()));
    return QPoint(x, y);
}

} // namespace vell::overlaypos
