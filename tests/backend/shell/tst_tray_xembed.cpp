// SPDX-License-Identifier: GPL-3.0-or-later
// Under with-xvfb.sh --tray: an X server with trayer as the XEmbed tray host. The items are
// clicked with the mouse, as a user does.
#include "xtools.h"

#include "backend/commands/eventbus.h"
#include "backend/shell/overlaycontrol.h"
#include "backend/shell/tray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace vell;
using namespace vell::backend;
using namespace vell::test;
using namespace Qt::StringLiterals;

class TestTrayXEmbed : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWindow> m_main;
    std::unique_ptr<QWindow> m_overlay;
    EventBus m_bus;
    std::unique_ptr<OverlayControl> m_control;
    std::unique_ptr<Tray> m_tray;
    int m_quits = 0;

    QAction *item(const char *id) const { return m_tray->item(QString::fromUtf8(id)); }

    // Opens the menu from the icon with `button` and clicks the item `id`.
    bool choose(const char *id, int button = 3)
    {
        QMenu *menu = m_tray->menu();
        if (!clickAt(m_tray->icon()->geometry().center(), button))
            return false;
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000))
            return false;
        // Let the popup settle where it is before aiming at it.
        QTest::qWait(100);
        const QPoint target = menu->mapToGlobal(menu->actionGeometry(item(id)).center());
        if (!clickAt(target))
            return false;
        return QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        m_main = std::make_unique<QWindow>();
        m_main->setGeometry(100, 100, 400, 300);
        m_overlay = std::make_unique<QWindow>();
        m_overlay->setFlags(
            Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        m_control = std::make_unique<OverlayControl>(m_main.get(), m_overlay.get(), &m_bus);
        m_control->resetOverlayPlacement();
        m_tray = std::make_unique<Tray>(*m_control, [this] { ++m_quits; });
        QTRY_VERIFY_WITH_TIMEOUT(Tray::hostAvailable(), 10000);
        // Embedded: the host gives the icon a place on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(m_tray->icon()->geometry().isValid(), 10000);
        // The host may still move the icon while it lays itself out: wait until it stays put.
        for (int i = 0; i < 20; ++i) {
            qWarning() << m_tray->icon()->geometry();
            QTest::qWait(100);
        }
        QVERIFY(m_tray->icon()->isVisible());
    }

    void cleanupTestCase()
    {
        m_tray.reset();
        m_control.reset();
    }

    void overlayItem()
    {
        QSignalSpy events(&m_bus, &EventBus::delivered);
        QVERIFY(choose("overlay"));
        QTRY_VERIFY(m_overlay->isVisible());
        QVERIFY(item("overlay")->isChecked());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).at(2).value<Json>().dump(), std::string(R"({"visible":true,"locked":false})"));

        QVERIFY(choose("overlay"));
        QTRY_VERIFY(!m_overlay->isVisible());
        QVERIFY(!item("overlay")->isChecked());
        QCOMPARE(events.size(), 2);
    }

    void lockItem()
    {
        QVERIFY(choose("lock"));
        QTRY_VERIFY(m_control->locked());
        QVERIFY(item("lock")->isChecked());
        QVERIFY(m_overlay->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(choose("lock"));
        QTRY_VERIFY(!m_control->locked());
        QVERIFY(!item("lock")->isChecked());
    }

    void leftClickOpensTheMenu()
    {
        QVERIFY(!m_main->isVisible());
        QVERIFY(choose("show", 1));
        QTRY_VERIFY(m_main->isVisible());
    }

    void quitItem()
    {
        QCOMPARE(m_quits, 0);
        QVERIFY(choose("quit"));
        QTRY_COMPARE(m_quits, 1);
    }
};

QTEST_MAIN(TestTrayXEmbed)
#include "tst_tray_xembed.moc"
