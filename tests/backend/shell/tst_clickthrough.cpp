// SPDX-License-Identifier: GPL-3.0-or-later
// Under with-xvfb.sh: real clicks decide whether the overlay or the window below it gets them.
#include "xtools.h"

#include "backend/commands/eventbus.h"
#include "backend/shell/overlaycontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QtTest>

#include <memory>

using namespace vell;
using namespace vell::backend;
using namespace vell::test;
using namespace Qt::StringLiterals;

namespace {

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

} // namespace

class TestClickThrough : public QObject
{
    Q_OBJECT

    std::unique_ptr<CountingWindow> m_below;
    std::unique_ptr<CountingWindow> m_overlay;
    EventBus m_bus;
    std::unique_ptr<OverlayControl> m_control;
    const QRect m_place { 200, 300, 600, 170 };

    // Clicks the middle of the overlay's place; says which window got the press.
    QString click()
    {
        const int below = m_below->presses, overlay = m_overlay->presses;
        if (!clickAt(m_place.center()))
            return u"xdotool failed"_s;
        static_cast<void>(
            QTest::qWaitFor([&] { return m_below->presses != below || m_overlay->presses != overlay; }, 3000));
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
        QVERIFY(QTest::qWaitForWindowExposed(m_below.get()));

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
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get()));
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
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get()));
        QCOMPARE(click(), u"below"_s);
        m_control->setOverlayLocked(false);
        QCOMPARE(click(), u"overlay"_s);
    }

    void unlockedWhileHidden()
    {
        m_control->setOverlayLocked(true);
        m_control->setOverlayVisible(false);
        QTRY_VERIFY(!m_overlay->isExposed());
        QCOMPARE(click(), u"below"_s);
        m_control->setOverlayLocked(false);
        m_control->setOverlayVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get()));
        QCOMPARE(click(), u"overlay"_s);
    }
};

QTEST_MAIN(TestClickThrough)
#include "tst_clickthrough.moc"
