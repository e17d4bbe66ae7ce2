// SPDX-License-Identifier: GPL-3.0-or-later
// Under with-xvfb.sh (an X server and a private session bus): the lock shortcut through a
// stand-in for the desktop's global-shortcuts portal, and the X11 grab when the portal refuses.
#include "xtools.h"

#include "backend/commands/eventbus.h"
#include "backend/shell/lockshortcut.h"
#include "backend/shell/overlaycontrol.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cstdio>

using namespace vell::backend;
using namespace vell::test;
using namespace Qt::StringLiterals;

namespace {

const QString PortalName = u"org.freedesktop.portal.Desktop"_s;

bool portalOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(PortalName);
}

long logSize(std::FILE *log)
{
    std::fflush(log);
    return std::ftell(log);
}

} // namespace

class TestLockShortcutPortal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QWindow m_overlay;
    EventBus m_bus;
    std::unique_ptr<OverlayControl> m_control;
    std::unique_ptr<QProcess> m_portal;

    void startPortal(const QString &mode)
    {
        m_portal = std::make_unique<QProcess>();
        m_portal->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_portal->start(QStringLiteral(VELL_FAKE_PORTAL), { mode, m_dir.filePath(u"bound.log"_s) });
        QVERIFY(m_portal->waitForReadyRead(10000));
        QTRY_VERIFY(portalOnBus());
    }
    void stopPortal()
    {
        m_portal->terminate();
        m_portal->waitForFinished(5000);
        m_portal.reset();
        QTRY_VERIFY(!portalOnBus());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_control = std::make_unique<OverlayControl>(nullptr, &m_overlay, &m_bus);
    }

    // A portal that grants the shortcut: it is registered there, asking for Ctrl+Alt+Shift+L, and
    // its activations toggle the lock; no key grab is taken.
    void throughThePortal()
    {
        startPortal(u"grant"_s);
        std::FILE *log = std::tmpfile();
        QObject owner;
        LockShortcut *grab = installLockShortcut(*m_control, &owner, log);
        auto *portal = grab->findChild<PortalShortcut *>();
        QVERIFY(portal);
        QTRY_VERIFY(portal->active());
        QVERIFY(!grab->active());
        QCOMPARE(logSize(log), 0L);
        std::fclose(log);

        QFile bound(m_dir.filePath(u"bound.log"_s));
        QVERIFY(bound.open(QIODevice::ReadOnly));
        QCOMPARE(bound.readAll(), QByteArray("lock CTRL+ALT+SHIFT+l\n"));

        const bool before = m_control->locked();
        QDBusMessage press = QDBusMessage::createMethodCall(
            PortalName, u"/org/freedesktop/portal/desktop"_s, u"org.example.FakePortal"_s, u"Press"_s);
        press << u"lock"_s;
        QDBusConnection::sessionBus().call(press);
        QTRY_COMPARE(m_control->locked(), !before);
        // Another application's shortcut on the same portal is not ours.
        press.setArguments({ u"other"_s });
        QDBusConnection::sessionBus().call(press);
        QTest::qWait(200);
        QCOMPARE(m_control->locked(), !before);
        m_control->setOverlayLocked(before);
        stopPortal();
    }

    // A portal that refuses: the X11 grab stands in, quietly.
    void grabWhenThePortalRefuses()
    {
        startPortal(u"refuse"_s);
        std::FILE *log = std::tmpfile();
        QObject owner;
        LockShortcut *grab = installLockShortcut(*m_control, &owner, log);
        QTRY_VERIFY(grab->active());
        QCOMPARE(logSize(log), 0L);
        std::fclose(log);
        const bool before = m_control->locked();
        QVERIFY(xdotool({ u"key"_s, u"ctrl+alt+shift+l"_s }));
        QTRY_COMPARE(m_control->locked(), !before);
        m_control->setOverlayLocked(before);
        stopPortal();
    }
};

QTEST_MAIN(TestLockShortcutPortal)
#include "tst_lockshortcut_portal.moc"
