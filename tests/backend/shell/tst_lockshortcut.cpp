// SPDX-License-Identifier: GPL-3.0-or-later
// Under with-xvfb.sh: the shortcut is pressed with xdotool through the X server.
#include "xtools.h"

#include "backend/commands/eventbus.h"
#include "backend/shell/lockshortcut.h"
#include "backend/shell/overlaycontrol.h"

#include <QAbstractNativeEventFilter>
#include <QWindow>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <memory>

using namespace vell;
using namespace vell::backend;
using namespace vell::test;
using namespace Qt::StringLiterals;

namespace {

// Counts the presses of L that reach the application, repeats included.
class PressCounter : public QAbstractNativeEventFilter
{
public:
    int presses = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *e = static_cast<xcb_generic_event_t *>(message);
        if ((e->response_type & ~0x80) == XCB_KEY_PRESS && reinterpret_cast<xcb_key_press_event_t *>(e)->detail == keyL)
            ++presses;
        return false;
    }
    xcb_keycode_t keyL = 0;
};

// Another client on its own connection, holding Ctrl+Alt+Shift+L.
class OtherClient
{
public:
    OtherClient()
    {
        m_c = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_key_symbols_t *syms = xcb_key_symbols_alloc(m_c);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, XK_l);
        m_key = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(syms);
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    bool grab(std::uint16_t extra = 0)
    {
        auto cookie
            = xcb_grab_key_checked(m_c, 1, m_root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | extra,
                m_key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *e = xcb_request_check(m_c, cookie);
        std::free(e);
        return !e;
    }
    void ungrab(std::uint16_t extra = 0)
    {
        xcb_ungrab_key(m_c, m_key, m_root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | extra);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    xcb_keycode_t key() const { return m_key; }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_key = 0;
};

bool pressShortcut()
{
    return xdotool({ u"key"_s, u"ctrl+alt+shift+l"_s });
}

} // namespace

class TestLockShortcut : public QObject
{
    Q_OBJECT

    QWindow m_overlay;
    EventBus m_bus;
    std::unique_ptr<OverlayControl> m_control;
    LockShortcut *m_shortcut = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        m_overlay.setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        m_control = std::make_unique<OverlayControl>(nullptr, &m_overlay, &m_bus);
        std::FILE *log = std::tmpfile();
        m_shortcut = installLockShortcut(*m_control, this, log);
        QVERIFY2(m_shortcut->active(), qPrintable(m_shortcut->error()));
        // Registered: nothing is written.
        QCOMPARE(std::ftell(log), 0L);
        std::fclose(log);
    }

    void pressToggles_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::addRow("plain") << QStringList();
        QTest::addRow("NumLock on") << QStringList { u"Num_Lock"_s };
        QTest::addRow("CapsLock on") << QStringList { u"Caps_Lock"_s };
        QTest::addRow("both on") << QStringList { u"Num_Lock"_s, u"Caps_Lock"_s };
    }

    void pressToggles()
    {
        QFETCH(QStringList, locks);
        for (const QString &k : locks)
            QVERIFY(xdotool({ u"key"_s, k }));
        QSignalSpy events(&m_bus, &EventBus::delivered);
        const bool before = m_control->locked();

        QVERIFY(pressShortcut());
        QTRY_COMPARE(m_control->locked(), !before);
        QVERIFY(m_overlay.flags().testFlag(Qt::WindowTransparentForInput) == !before);
        QVERIFY(pressShortcut());
        QTRY_COMPARE(m_control->locked(), before);
        QTest::qWait(100);
        QCOMPARE(events.size(), 2);

        for (const QString &k : locks)
            QVERIFY(xdotool({ u"key"_s, k }));
    }

    void worksWhileHidden()
    {
        QVERIFY(!m_overlay.isVisible());
        const bool before = m_control->locked();
        QVERIFY(pressShortcut());
        QTRY_COMPARE(m_control->locked(), !before);
        m_control->setOverlayLocked(before);
    }

    void holdingTogglesOnce()
    {
        PressCounter counter;
        counter.keyL = OtherClient().key();
        qApp->installNativeEventFilter(&counter); // installed last, so it sees events first
        const bool before = m_control->locked();
        QSignalSpy events(&m_bus, &EventBus::delivered);

        QVERIFY(xdotool({ u"keydown"_s, u"ctrl+alt+shift+l"_s }));
        // The press acts at once, before any release.
        QTRY_COMPARE(m_control->locked(), !before);
        QTest::qWait(1200); // long enough for the key to repeat
        QVERIFY(xdotool({ u"keyup"_s, u"ctrl+alt+shift+l"_s }));
        QTest::qWait(200);
        qApp->removeNativeEventFilter(&counter);

        QVERIFY2(counter.presses > 1, "the held key did not repeat, so this checked nothing");
        QCOMPARE(m_control->locked(), !before);
        QCOMPARE(events.size(), 1);
        m_control->setOverlayLocked(before);
    }

    // The key's release never reaches the shortcut when the grab that a press starts is ended by
    // another part of the program (any keyboard ungrab of the client ends it): later presses work.
    void lostReleaseDoesNotStopTheShortcut()
    {
        const bool before = m_control->locked();
        QVERIFY(xdotool({ u"keydown"_s, u"ctrl+alt+shift+l"_s }));
        QTRY_COMPARE(m_control->locked(), !before);
        xcb_ungrab_keyboard(qtConnection(), XCB_CURRENT_TIME);
        syncX();
        QVERIFY(xdotool({ u"keyup"_s, u"ctrl+alt+shift+l"_s }));
        QTest::qWait(1200);
        QVERIFY(pressShortcut());
        QTRY_COMPARE(m_control->locked(), before);
    }

    void otherKeysDoNothing()
    {
        const bool before = m_control->locked();
        QSignalSpy events(&m_bus, &EventBus::delivered);
        // Ctrl+Alt+L is the desktop's screen lock on several desktops: it stays theirs.
        QVERIFY(xdotool({ u"key"_s, u"ctrl+l"_s, u"alt+l"_s, u"l"_s, u"ctrl+alt+l"_s, u"ctrl+alt+shift+k"_s }));
        QTest::qWait(300);
        QCOMPARE(m_control->locked(), before);
        QCOMPARE(events.size(), 0);
    }

    void takenByAnotherClient()
    {
        // Let go of ours first, so that the other client can take the combination.
        delete m_shortcut;
        m_shortcut = nullptr;
        OtherClient other;
        QVERIFY(other.grab());

        std::FILE *log = std::tmpfile();
        LockShortcut *shortcut = installLockShortcut(*m_control, this, log);
        QVERIFY(!shortcut->active());
        QCOMPARE(shortcut->error(), u"shortcut taken"_s);
        std::rewind(log);
        char buffer[128] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, log);
        std::fclose(log);
        QCOMPARE(QByteArray(buffer, qsizetype(n)), QByteArray("lock shortcut unavailable: shortcut taken\n"));

        // The variants we did get (with NumLock, CapsLock) were let go again.
        QVERIFY(other.grab(XCB_MOD_MASK_2));
        QVERIFY(other.grab(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2));
        other.ungrab(XCB_MOD_MASK_2);
        other.ungrab(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);

        // Once the other client is done, the combination is ours again.
        other.ungrab();
        QVERIFY2(shortcut->grab(), qPrintable(shortcut->error()));
        const bool before = m_control->locked();
        QVERIFY(pressShortcut());
        QTRY_COMPARE(m_control->locked(), !before);
        delete shortcut;
    }
};

QTEST_MAIN(TestLockShortcut)
#include "tst_lockshortcut.moc"
