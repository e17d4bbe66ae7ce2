// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program in this process, under with-xvfb.sh --tray: a real X server, a real tray host
// (trayer) and the real backend, in English.
#include "app/program.h"
#include "backend/shell/backend.h"
#include "backend/shell/identity.h"
#include "backend/shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The title the window manager reads: _NET_WM_NAME of the window.
QString x11Title(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const char name[] = "_NET_WM_NAME";
    const char utf8[] = "UTF8_STRING";
    xcb_intern_atom_reply_t *n = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_intern_atom_reply_t *u = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof utf8 - 1, utf8), nullptr);
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), n->atom, u->atom, 0, 1024), nullptr);
    const QString title = p
        ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(p)), xcb_get_property_value_length(p))
        : QString();
    std::free(p);
    std::free(n);
    std::free(u);
    return title;
}

} // namespace

class TestAppTray : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        m_program = std::make_unique<vell::app::Program>(vell::Deployment::production());
        QCOMPARE(m_program->start(), QString());
    }

    // The interface sends its texts while its window is being made, before the tray exists.
    void trayInEnglishFromTheStart()
    {
        vell::backend::Tray *tray = m_program->backend().tray();
        QVERIFY(tray);
        QVERIFY(tray->icon()->isVisible());
        QTRY_COMPARE(tray->item(u"show"_s)->text(), u"Show Main Window"_s);
        QCOMPARE(tray->item(u"overlay"_s)->text(), u"Desktop Lyrics"_s);
        QCOMPARE(tray->item(u"lock"_s)->text(), u"Lock Desktop Lyrics (Ctrl+Alt+Shift+L)"_s);
        QCOMPARE(tray->item(u"quit"_s)->text(), u"Quit Mabble Vell"_s);
        QCOMPARE(m_program->overlayWindow()->title(), u"Mabble Vell Desktop Lyrics"_s);
    }

    // Nothing appended to the titles the desktop shows.
    void titlesAsSet()
    {
        QTRY_COMPARE(x11Title(m_program->mainWindow()), u"Mabble Vell"_s);
        m_program->overlayWindow()->create();
        QTRY_COMPARE(x11Title(m_program->overlayWindow()), u"Mabble Vell Desktop Lyrics"_s);
    }

    // With a tray icon to bring it back, closing the main window only hides it.
    void closeHidesWithATray()
    {
        QVERIFY(!m_program->backend().closeQuits());
        QSignalSpy quit(&m_program->backend(), &vell::backend::Backend::quitRequested);
        QQuickWindow *main = m_program->mainWindow();
        QTRY_VERIFY(main->isExposed());
        QVERIFY(!main->close());
        QVERIFY(!main->isVisible());
        QCOMPARE(quit.size(), 0);
        m_program->backend().tray()->item(u"show"_s)->trigger();
        QVERIFY(main->isVisible());
    }

    // X11 unless the user chose a platform, with Wayland as the way out where there is no X.
    void prefersX11()
    {
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        char program[] = "mabble-vell", flag[] = "-platform", wayland[] = "wayland";
        char *plain[] = { program, nullptr };
        char *chosen[] = { program, flag, wayland, nullptr };

        qunsetenv("QT_QPA_PLATFORM");
        vell::app::preferX11(1, plain);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));
        qunsetenv("QT_QPA_PLATFORM");
        vell::app::preferX11(3, chosen);
        QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        qputenv("QT_QPA_PLATFORM", "wayland");
        vell::app::preferX11(1, plain);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
        qputenv("QT_QPA_PLATFORM", saved);
    }

    void cleanupTestCase() { m_program.reset(); }

private:
    std::unique_ptr<vell::app::Program> m_program;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vell::backend::applyIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    TestAppTray test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_tray.moc"
