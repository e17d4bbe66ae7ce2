// SPDX-License-Identifier: GPL-3.0-or-later
// Under with-xvfb.sh: real clicks decide whether the overlay or the window below it gets them.
#include "xtools.h"

#include "backend/commands/eventbus.h"
#include "backend/shell/overlaycontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QtTest>

#include <xcb/shape.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace vell;
using namespace vell::backend;
using namespace vell::test;
using namespace Qt::StringLiterals;

namespace {

// On a loaded machine the window manager may take seconds to frame and map a window: waits end
// as soon as what they wait for happens, so only a failure costs the whole time.
constexpr int WaitMs = 20000;

class CountingWindow : public QRasterWindow
{
public:
    explicit CountingWindow(QColor colour)
        : m_colour(colour)
    { }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }

private:
    QColor m_colour;
};

// Whether the input shape of `window` takes a click at `global` (root coordinates).
bool takesInputAt(xcb_connection_t *c, xcb_window_t window, xcb_window_t root, QPoint global)
{
    xcb_translate_coordinates_reply_t *origin
        = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    xcb_shape_get_rectangles_reply_t *shape
        = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
    bool inside = false;
    if (origin && shape) {
        const QPoint local = global - QPoint(origin->dst_x, origin->dst_y);
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(shape);
        for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(shape); i < n && !inside; ++i)
            inside = QRect(r[i].x, r[i].y, r[i].width, r[i].height).contains(local);
    }
    std::free(origin);
    std::free(shape);
    return inside;
}

// A window manager gives its frame around `window` the window's input shape when it handles the
// shape change, some time after the window's own shape changed; until then the frame still
// catches, or lets through, the clicks of the old shape. Waits until both agree at `global`.
bool frameAgreesAt(QWindow *window, QPoint global)
{
    xcb_connection_t *c = qtConnection();
    const auto win = xcb_window_t(window->winId());
    return QTest::qWaitFor(
        [&] {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr);
            if (!tree)
                return false;
            const xcb_window_t root = tree->root, parent = tree->parent;
            std::free(tree);
            if (parent == root)
                return true; // not framed
            return takesInputAt(c, parent, root, global) == takesInputAt(c, win, root, global);
        },
        WaitMs);
}

// The input shape of `window`, in its own coordinates; an unshaped window reports its own size.
QRegion inputShape(xcb_connection_t *c, xcb_window_t window)
{
    QRegion region;
    xcb_shape_get_rectangles_reply_t *shape
        = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
    if (shape) {
        const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(shape);
        for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(shape); i < n; ++i)
            region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    std::free(shape);
    return region;
}

} // namespace

class TestClickThrough : public QObject
{
    Q_OBJECT

    std::unique_ptr<CountingWindow> m_below;
    std::unique_ptr<CountingWindow> m_overlay;
    EventBus m_bus;
    std::unique_ptr<OverlayControl> m_control;
    const QRect m_place { 200, 300, 600, 170 };

    // Clicks `at` (the middle of the overlay's place unless told); says which window got the press.
    QString click(std::optional<QPoint> point = std::nullopt)
    {
        const QPoint at = point.value_or(m_place.center());
        const int below = m_below->presses, overlay = m_overlay->presses;
        if (m_overlay->isVisible() && !frameAgreesAt(m_overlay.get(), at))
            return u"the window manager's frame kept another input shape"_s;
        if (!clickAt(at))
            return u"xdotool failed"_s;
        static_cast<void>(
            QTest::qWaitFor([&] { return m_below->presses != below || m_overlay->presses != overlay; }, WaitMs));
        if (m_below->presses == below + 1 && m_overlay->presses == overlay)
            return u"below"_s;
        if (m_overlay->presses == overlay + 1 && m_below->presses == below)
            return u"overlay"_s;
        return u"below %1, overlay %2"_s.arg(m_below->presses - below).arg(m_overlay->presses - overlay);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        m_below = std::make_unique<CountingWindow>(Qt::darkGray);
        m_below->setGeometry(m_place.adjusted(-100, -100, 100, 100));
        m_below->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_below.get(), WaitMs));

        m_overlay = std::make_unique<CountingWindow>(Qt::darkRed);
        m_overlay->setFlags(
            Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        m_overlay->setGeometry(m_place);
        m_control = std::make_unique<OverlayControl>(nullptr, m_overlay.get(), &m_bus);
        // The window system has created it once, hidden, as the program does at start.
        m_overlay->create();
    }

    void lockedBeforeShowing()
    {
        m_control->setOverlayLocked(true);
        m_control->setOverlayVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get(), WaitMs));
        QCOMPARE(m_overlay->geometry(), m_place);
        QCOMPARE(click(), u"below"_s);
    }

    void unlockWhileVisible()
    {
        m_control->setOverlayLocked(false);
        QCOMPARE(click(), u"overlay"_s);
    }

    void lockWhileVisible()
    {
        m_control->setOverlayLocked(true);
        QCOMPARE(click(), u"below"_s);
        m_control->setOverlayLocked(false);
        QCOMPARE(click(), u"overlay"_s);
    }

    void lockedWhenShownAgain()
    {
        m_control->setOverlayVisible(false);
        QTRY_VERIFY(!m_overlay->isExposed());
        m_control->setOverlayLocked(true);
        m_control->setOverlayVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get(), WaitMs));
        QCOMPARE(click(), u"below"_s);
        m_control->setOverlayLocked(false);
        QCOMPARE(click(), u"overlay"_s);
    }

    // The overlay grows when its toolbar shows: after a lock and an unlock the grown part takes
    // clicks too, and the window's input shape is its whole size.
    void unlockedWindowGrows()
    {
        m_control->setOverlayVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get(), WaitMs));
        m_control->setOverlayLocked(true);
        QCOMPARE(click(), u"below"_s);
        m_control->setOverlayLocked(false);
        QCOMPARE(click(), u"overlay"_s);
        const QRect grown = m_place.adjusted(0, 0, 0, 60);
        m_overlay->setGeometry(grown);
        // Once the server has resized it (a window manager takes its time).
        const auto shape = [this] { return inputShape(qtConnection(), xcb_window_t(m_overlay->winId())); };
        QTRY_COMPARE_WITH_TIMEOUT(shape(), QRegion(QRect(QPoint(), grown.size())), WaitMs);
        QCOMPARE(click(QPoint(grown.center().x(), grown.bottom() - 20)), u"overlay"_s);
        m_overlay->setGeometry(m_place);
        QTRY_COMPARE_WITH_TIMEOUT(shape(), QRegion(QRect(QPoint(), m_place.size())), WaitMs);
    }

    void unlockedWhileHidden()
    {
        m_control->setOverlayLocked(true);
        m_control->setOverlayVisible(false);
        QTRY_VERIFY(!m_overlay->isExposed());
        QCOMPARE(click(), u"below"_s);
        m_control->setOverlayLocked(false);
        m_control->setOverlayVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get(), WaitMs));
        QCOMPARE(click(), u"overlay"_s);
    }
};

QTEST_MAIN(TestClickThrough)
#include "tst_clickthrough.moc"
