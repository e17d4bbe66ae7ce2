// SPDX-License-Identifier: GPL-3.0-or-later
// Offscreen, with the two monitors of screens.json: "primary" 1280 × 800 logical at scale 2 and
// "side" 1920 × 1080 at (1280, 0).
#include "backend/commands/commandtable.h"
#include "backend/commands/eventbus.h"
#include "backend/shell/overlaycontrol.h"
#include "backend/shell/overlaygeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace vell;
using namespace vell::backend;
using namespace Qt::StringLiterals;

namespace {

QString payloadText(const QList<QVariant> &emission)
{
    return QString::fromStdString(emission.at(2).value<Json>().dump());
}

QString status(bool visible, bool locked)
{
    return u"{\"visible\":%1,\"locked\":%2}"_s.arg(visible ? u"true"_s : u"false"_s, locked ? u"true"_s : u"false"_s);
}

} // namespace

class TestOverlayControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWindow> m_main;
    std::unique_ptr<QWindow> m_overlay;
    std::unique_ptr<EventBus> m_bus;
    std::unique_ptr<OverlayControl> m_control;
    std::unique_ptr<QSignalSpy> m_events;

    bool clickThrough() const { return m_overlay->flags().testFlag(Qt::WindowTransparentForInput); }

    // The payloads of "vell:overlay" since the last call.
    QStringList takeEvents()
    {
        QStringList out;
        for (const QList<QVariant> &e : std::as_const(*m_events)) {
            if (e.at(1).toString() == u"vell:overlay" && e.at(0).toString().isEmpty())
                out << payloadText(e);
        }
        m_events->clear();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 800));
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    }

    void init()
    {
        m_main = std::make_unique<QWindow>();
        m_main->setTitle(u"Mabble Vell"_s);
        m_main->resize(1100, 720);
        m_overlay = std::make_unique<QWindow>();
        m_overlay->setFlags(
            Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        m_overlay->setTitle(u"Mabble Vell 桌面歌詞"_s);
        m_overlay->resize(900, 170);
        m_bus = std::make_unique<EventBus>();
        m_control = std::make_unique<OverlayControl>(m_main.get(), m_overlay.get(), m_bus.get());
        m_events = std::make_unique<QSignalSpy>(m_bus.get(), &EventBus::delivered);
    }

    void cleanup()
    {
        m_events.reset();
        m_control.reset();
        m_bus.reset();
        m_overlay.reset();
        m_main.reset();
    }

    void defaultRect_data()
    {
        QTest::addColumn<QSizeF>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("rect");
        QTest::addRow("2560x1600 at 2") << QSizeF(2560, 1600) << 2.0 << QRectF(192, 550, 896, 170);
        QTest::addRow("1280x800 at 1") << QSizeF(1280, 800) << 1.0 << QRectF(192, 550, 896, 170);
        // 0.7 × 1920 = 1344 is capped at 1000.
        QTest::addRow("3840x2160 at 2") << QSizeF(3840, 2160) << 2.0 << QRectF(460, 830, 1000, 170);
        QTest::addRow("2880x1800 at 1.5") << QSizeF(2880, 1800) << 1.5 << QRectF(460, 950, 1000, 170);
        QTest::addRow("1366x768 at 1") << QSizeF(1366, 768) << 1.0 << QRectF(204.9, 518, 956.2, 170);
        QTest::addRow("800x600 at 1") << QSizeF(800, 600) << 1.0 << QRectF(120, 350, 560, 170);
        QTest::addRow("bad scale as 1") << QSizeF(800, 600) << 0.0 << QRectF(120, 350, 560, 170);
    }

    void defaultRect()
    {
        QFETCH(QSizeF, pixels);
        QFETCH(double, scale);
        QFETCH(QRectF, rect);
        const QRectF got = defaultOverlayRect(pixels, scale);
        QCOMPARE(got.x(), rect.x());
        QCOMPARE(got.y(), rect.y());
        QCOMPARE(got.width(), rect.width());
        QCOMPARE(got.height(), rect.height());
    }

    void centreTest_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<bool>("on");
        const QList<QRect> one { QRect(0, 0, 1280, 800) };
        const QList<QRect> two { QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080) };
        QTest::addRow("inside") << QRect(192, 550, 896, 170) << one << true;
        QTest::addRow("centre on left edge") << QRect(-450, 100, 900, 170) << one << true;
        QTest::addRow("centre on top edge") << QRect(100, -85, 900, 170) << one << true;
        // Half-open: the right and bottom edges belong to no monitor of their own.
        QTest::addRow("centre on right edge") << QRect(830, 100, 900, 170) << one << false;
        QTest::addRow("centre on bottom edge") << QRect(100, 715, 900, 170) << one << false;
        QTest::addRow("right edge, next monitor") << QRect(830, 100, 900, 170) << two << true;
        QTest::addRow("second monitor") << QRect(2000, 900, 900, 170) << two << true;
        QTest::addRow("below the short monitor") << QRect(100, 760, 900, 170) << two << false;
        // Odd sizes halve with truncation: 1279 + 1 / 2 is 1279, still on the monitor.
        QTest::addRow("odd width truncates") << QRect(1279, 0, 1, 1) << one << true;
        QTest::addRow("odd width, one further") << QRect(1279, 0, 3, 1) << one << false;
        QTest::addRow("negative, truncated towards zero") << QRect(-3, -3, 5, 5) << one << false;
        QTest::addRow("no monitors") << QRect(0, 0, 100, 100) << QList<QRect>() << false;
    }

    void centreTest()
    {
        QFETCH(QRect, window);
        QFETCH(QList<QRect>, screens);
        QFETCH(bool, on);
        QCOMPARE(centreOnSomeScreen(window, screens), on);
    }

    void startsHiddenAndUnlocked()
    {
        CommandTable table;
        registerWindowCommands(table, *m_control);
        const Reply r = table.dispatchBlocking(u"overlay_status"_s, Json::object());
        QVERIFY(r.ok);
        QCOMPARE(QString::fromStdString(r.value.dump()), status(false, false));
        QVERIFY(!clickThrough());
    }

    void everyTransitionPublishesOnce()
    {
        QSignalSpy published(m_control.get(), &OverlayControl::published);

        m_control->setOverlayVisible(true);
        QVERIFY(m_overlay->isVisible());
        // Showing what is already shown publishes again, with the same payload.
        m_control->setOverlayVisible(true);
        QCOMPARE(takeEvents(), QStringList({ status(true, false), status(true, false) }));

        m_control->setOverlayLocked(true);
        QVERIFY(clickThrough());
        QVERIFY(m_overlay->isVisible());
        m_control->setOverlayLocked(true);
        QCOMPARE(takeEvents(), QStringList({ status(true, true), status(true, true) }));

        m_control->setOverlayVisible(false);
        QVERIFY(!m_overlay->isVisible());
        QVERIFY(clickThrough());
        m_control->setOverlayVisible(false);
        QCOMPARE(takeEvents(), QStringList({ status(false, true), status(false, true) }));

        // Showing the main window is no overlay transition.
        m_control->showMainWindow();
        QCOMPARE(takeEvents(), QStringList());
        QCOMPARE(published.size(), 6);
        QCOMPARE(published.last().at(0).value<OverlayStatus>(), (OverlayStatus { false, true }));
    }

    void lockWhileHidden_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addRow("locked") << true;
        QTest::addRow("unlocked") << false;
    }

    void lockWhileHidden()
    {
        QFETCH(bool, locked);
        // Start from the opposite, so the flag really changes while hidden.
        m_control->setOverlayLocked(!locked);
        m_control->setOverlayVisible(true);
        m_control->setOverlayVisible(false);
        m_control->setOverlayLocked(locked);
        QCOMPARE(clickThrough(), locked);

        // The flag is in place at the moment the window becomes visible, not after.
        bool flagWhenShown = !locked;
        connect(m_overlay.get(), &QWindow::visibleChanged, this, [&](bool visible) {
            if (visible)
                flagWhenShown = clickThrough();
        });
        m_events->clear();
        m_control->setOverlayVisible(true);
        QCOMPARE(flagWhenShown, locked);
        QCOMPARE(takeEvents(), QStringList({ status(true, locked) }));
    }

    void defaultPlacement()
    {
        m_control->resetOverlayPlacement();
        QCOMPARE(m_overlay->frameGeometry(), QRect(192, 550, 896, 170));
        QVERIFY(!m_overlay->isVisible());
    }

    void showingBringsItBack_data()
    {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<bool>("kept");
        QTest::addRow("on primary") << QRect(100, 100, 900, 170) << true;
        QTest::addRow("on side monitor") << QRect(2000, 900, 700, 120) << true;
        QTest::addRow("centre on the seam") << QRect(830, 100, 900, 170) << true;
        QTest::addRow("disconnected monitor") << QRect(-3000, 200, 900, 170) << false;
        QTest::addRow("far away") << QRect(6000, 6000, 900, 170) << false;
        QTest::addRow("centre on right edge") << QRect(2750, 100, 900, 170) << false;
        QTest::addRow("centre on bottom edge") << QRect(100, 715, 900, 170) << false;
    }

    void showingBringsItBack()
    {
        QFETCH(QRect, before);
        QFETCH(bool, kept);
        m_overlay->setGeometry(before);
        m_control->setOverlayVisible(true);
        QCOMPARE(m_overlay->frameGeometry(), kept ? before : QRect(192, 550, 896, 170));
        // Off screen while hidden is left alone: only showing checks.
        m_control->setOverlayVisible(false);
        m_overlay->setGeometry(QRect(6000, 6000, 900, 170));
        m_control->setOverlayVisible(false);
        QCOMPARE(m_overlay->frameGeometry(), QRect(6000, 6000, 900, 170));
    }

    void mainWindowComesForward()
    {
        m_main->setWindowStates(Qt::WindowMinimized);
        m_control->showMainWindow();
        QVERIFY(m_main->isVisible());
        QVERIFY(!(m_main->windowStates() & Qt::WindowMinimized));

        m_main->setWindowStates(Qt::WindowMaximized | Qt::WindowMinimized);
        m_main->hide();
        m_control->showMainWindow();
        QVERIFY(m_main->isVisible());
        QCOMPARE(m_main->windowStates(), Qt::WindowStates(Qt::WindowMaximized));
    }

    void withoutWindows()
    {
        // The headless CLI: the flag still changes and the status is still published.
        OverlayControl headless(nullptr, nullptr, m_bus.get());
        headless.showMainWindow();
        headless.resetOverlayPlacement();
        headless.setOverlayVisible(true);
        headless.setOverlayLocked(true);
        QCOMPARE(headless.readOverlayStatus(), (OverlayStatus { false, true }));
        QCOMPARE(takeEvents(), QStringList({ status(false, false), status(false, true) }));

        // A window that goes away is treated as missing.
        m_control->setOverlayVisible(true);
        m_overlay.reset();
        m_control->setOverlayVisible(true);
        QCOMPARE(takeEvents(), QStringList({ status(true, false), status(false, false) }));
    }

    void commands()
    {
        CommandTable table;
        registerWindowCommands(table, *m_control);
        auto call
            = [&](const char *name, const Json &args) { return table.dispatchBlocking(QString::fromUtf8(name), args); };

        Reply r = call("overlay_set_visible", Json::parse(R"({"visible":true})"));
        QVERIFY(r.ok);
        QVERIFY(r.value.is_null());
        r = call("overlay_set_locked", Json::parse(R"({"locked":true})"));
        QVERIFY(r.ok);
        QVERIFY(r.value.is_null());
        QCOMPARE(QString::fromStdString(call("overlay_status", Json::object()).value.dump()), status(true, true));
        QVERIFY(clickThrough());

        // A refused command changes nothing and publishes nothing.
        m_events->clear();
        r = call("overlay_set_visible", Json::parse(R"({"visible":"no"})"));
        QVERIFY(!r.ok);
        QVERIFY(r.error.startsWith(u"invalid args `visible` for command `overlay_set_visible`: "_s));
        QVERIFY(m_overlay->isVisible());
        QCOMPARE(takeEvents(), QStringList());

        m_main->hide();
        r = call("main_show", Json::object());
        QVERIFY(r.ok);
        QVERIFY(r.value.is_null());
        QVERIFY(m_main->isVisible());
    }

    void labelsRetitleTheOverlay()
    {
        CommandTable table;
        registerWindowCommands(table, *m_control);
        auto labels = [](const char *json) { return Json::parse(json); };

        Reply r = table.dispatchBlocking(
            u"tray_set_labels"_s, labels(R"({"labels":{"show":"a","overlay":"b","lock":"c","quit":"d"}})"));
        QVERIFY(r.ok);
        QCOMPARE(m_overlay->title(), u"Mabble Vell 桌面歌詞"_s);

        r = table.dispatchBlocking(u"tray_set_labels"_s,
            labels(
                R"({"labels":{"show":"a","overlay":"b","lock":"c","quit":"d","overlayTitle":"Mabble Vell Desktop Lyrics"}})"));
        QVERIFY(r.ok);
        QVERIFY(r.value.is_null());
        QCOMPARE(m_overlay->title(), u"Mabble Vell Desktop Lyrics"_s);

        // Refused as a whole: the title stays.
        r = table.dispatchBlocking(
            u"tray_set_labels"_s, labels(R"({"labels":{"show":"a","overlay":"b","quit":"d","overlayTitle":"X"}})"));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, u"invalid args `labels` for command `tray_set_labels`: missing field `lock`"_s);
        QCOMPARE(m_overlay->title(), u"Mabble Vell Desktop Lyrics"_s);
    }
};

QTEST_MAIN(TestOverlayControl)
#include "tst_overlaycontrol.moc"
