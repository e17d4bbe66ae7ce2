// SPDX-License-Identifier: GPL-3.0-or-later
// Offscreen: no tray host and no X server, like a desktop that has neither.
#include "backend/commands/commandtable.h"
#include "backend/commands/eventbus.h"
#include "backend/shell/lockshortcut.h"
#include "backend/shell/overlaycontrol.h"
#include "backend/shell/tray.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace vell;
using namespace vell::backend;
using namespace Qt::StringLiterals;

class TestTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWindow> m_main;
    std::unique_ptr<QWindow> m_overlay;
    std::unique_ptr<EventBus> m_bus;
    std::unique_ptr<OverlayControl> m_control;
    std::unique_ptr<Tray> m_tray;
    int m_quits = 0;

    QAction *item(const char *id) const { return m_tray->item(QString::fromUtf8(id)); }
    // Both check marks against the status the control reads right now.
    bool marksMatch() const
    {
        const OverlayStatus s = m_control->readOverlayStatus();
        return item("overlay")->isChecked() == s.visible && item("lock")->isChecked() == s.locked;
    }

private Q_SLOTS:
    void init()
    {
        m_main = std::make_unique<QWindow>();
        m_overlay = std::make_unique<QWindow>();
        m_overlay->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        m_overlay->setTitle(u"Mabble Vell 桌面歌詞"_s);
        m_bus = std::make_unique<EventBus>();
        m_control = std::make_unique<OverlayControl>(m_main.get(), m_overlay.get(), m_bus.get());
        m_quits = 0;
        m_tray = std::make_unique<Tray>(*m_control, [this] { ++m_quits; });
    }

    void cleanup()
    {
        m_tray.reset();
        m_control.reset();
        m_bus.reset();
        m_overlay.reset();
        m_main.reset();
    }

    void lockLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("label");
        QTest::addRow("english catalog") << u"Lock Desktop Lyrics ({keys})"_s << u"⌥⌘L"_s
                                         << u"Lock Desktop Lyrics (⌥⌘L)"_s;
        QTest::addRow("built-in text") << u"鎖定桌面歌詞（{keys}）"_s << u"⌥⌘L"_s << u"鎖定桌面歌詞（⌥⌘L）"_s;
        QTest::addRow("no placeholder") << u"Lock"_s << u"⌥⌘L"_s << u"Lock (⌥⌘L)"_s;
        QTest::addRow("two placeholders") << u"{keys} / {keys}"_s << u"⌥⌘L"_s << u"⌥⌘L / ⌥⌘L"_s;
        QTest::addRow("empty") << QString() << u"⌥⌘L"_s << u" (⌥⌘L)"_s;
        QTest::addRow("placeholder case matters") << u"Lock {KEYS}"_s << u"⌥⌘L"_s << u"Lock {KEYS} (⌥⌘L)"_s;
        QTest::addRow("this platform's keys") << u"Lock ({keys})"_s << QString() << u"Lock (Ctrl+Alt+Shift+L)"_s;
    }

    void lockLabels()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, label);
        QCOMPARE(keys.isEmpty() ? lockLabel(text) : lockLabel(text, keys), label);
    }

    void builtInMenu()
    {
        QVERIFY(!Tray::hostAvailable());
        QVERIFY(m_tray->icon());
        QCOMPARE(m_tray->icon()->toolTip(), u"Mabble Vell"_s);
        QCOMPARE(m_tray->icon()->contextMenu(), m_tray->menu());
        QVERIFY(!m_tray->icon()->icon().isNull());
        QVERIFY(m_tray->icon()->icon().availableSizes().contains(QSize(44, 44)));

        const QList<QAction *> actions = m_tray->menu()->actions();
        QCOMPARE(actions.size(), 6);
        const QStringList ids { u"show"_s, QString(), u"overlay"_s, u"lock"_s, QString(), u"quit"_s };
        const QStringList texts { u"顯示主視窗"_s, QString(), u"桌面歌詞"_s, u"鎖定桌面歌詞（Ctrl+Alt+Shift+L）"_s,
            QString(), u"結束 Mabble Vell"_s };
        for (int i = 0; i < actions.size(); ++i) {
            QAction *a = actions.at(i);
            QCOMPARE(a->isSeparator(), ids.at(i).isEmpty());
            if (a->isSeparator())
                continue;
            QCOMPARE(a->objectName(), ids.at(i));
            QCOMPARE(a->text(), texts.at(i));
            QCOMPARE(a->isCheckable(), i == 2 || i == 3);
            QVERIFY(!a->isChecked());
            QVERIFY(a->isEnabled());
            QVERIFY(a->shortcut().isEmpty());
        }
    }

    void relabel()
    {
        CommandTable table;
        registerWindowCommands(table, *m_control);
        Reply r = table.dispatchBlocking(u"tray_set_labels"_s, Json::parse(R"j({"labels":{
            "show":"Show Main Window","overlay":"Desktop Lyrics","lock":"Lock Desktop Lyrics ({keys})",
            "quit":"Quit Mabble Vell","extra":1}})j"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.value.is_null());
        QCOMPARE(item("show")->text(), u"Show Main Window"_s);
        QCOMPARE(item("overlay")->text(), u"Desktop Lyrics"_s);
        QCOMPARE(item("lock")->text(), u"Lock Desktop Lyrics (Ctrl+Alt+Shift+L)"_s);
        QCOMPARE(item("quit")->text(), u"Quit Mabble Vell"_s);
        QCOMPARE(m_overlay->title(), u"Mabble Vell 桌面歌詞"_s);

        // "&" shows as written instead of marking a mnemonic.
        r = table.dispatchBlocking(u"tray_set_labels"_s, Json::parse(R"({"labels":{
            "show":"Show & Tell","overlay":"O","lock":"Lock","quit":"Q","overlayTitle":"Lyrics"}})"));
        QVERIFY(r.ok);
        QCOMPARE(item("show")->text(), u"Show && Tell"_s);
        QCOMPARE(item("lock")->text(), u"Lock (Ctrl+Alt+Shift+L)"_s);
        QCOMPARE(m_overlay->title(), u"Lyrics"_s);

        // A refused command relabels nothing.
        r = table.dispatchBlocking(u"tray_set_labels"_s, Json::parse(R"({"labels":{
            "show":"S","overlay":"O","lock":7,"quit":"Q"}})"));
        QVERIFY(!r.ok);
        QVERIFY(r.error.startsWith(u"invalid args `labels` for command `tray_set_labels`: "_s));
        QCOMPARE(item("show")->text(), u"Show && Tell"_s);
        QCOMPARE(item("overlay")->text(), u"O"_s);
    }

    void menuItems()
    {
        QSignalSpy events(m_bus.get(), &EventBus::delivered);

        item("overlay")->trigger();
        QVERIFY(m_overlay->isVisible());
        QVERIFY(item("overlay")->isChecked());
        item("overlay")->trigger();
        QVERIFY(!m_overlay->isVisible());
        QVERIFY(!item("overlay")->isChecked());

        item("lock")->trigger();
        QVERIFY(m_control->locked());
        QVERIFY(item("lock")->isChecked());
        QVERIFY(m_overlay->flags().testFlag(Qt::WindowTransparentForInput));
        item("lock")->trigger();
        QVERIFY(!m_control->locked());
        QVERIFY(!item("lock")->isChecked());
        QCOMPARE(events.size(), 4);

        item("show")->trigger();
        QVERIFY(m_main->isVisible());
        QCOMPARE(m_quits, 0);
        item("quit")->trigger();
        QCOMPARE(m_quits, 1);

        m_tray->handleMenuItem(u"vell"_s);
        QCOMPARE(events.size(), 4);
        QCOMPARE(m_quits, 1);
    }

    void marksFollowEveryStatus()
    {
        // Changes made elsewhere than the menu.
        m_control->setOverlayVisible(true);
        QVERIFY(marksMatch());
        m_control->setOverlayLocked(true);
        QVERIFY(marksMatch());
        QVERIFY(item("lock")->isChecked());
        m_overlay->hide(); // behind the control's back: the next publish corrects the mark
        m_control->publishOverlayStatus();
        QVERIFY(marksMatch());
        QVERIFY(!item("overlay")->isChecked());

        // A check item toggles its own mark when clicked; without an overlay window the status
        // stays hidden, and so must the mark.
        m_control->setOverlayWindow(nullptr);
        item("overlay")->trigger();
        QVERIFY(!item("overlay")->isChecked());
        QVERIFY(marksMatch());
    }

    void markStartsFromTheStatus()
    {
        m_control->setOverlayVisible(true);
        m_control->setOverlayLocked(true);
        Tray late(*m_control, [] {});
        QVERIFY(late.item(u"overlay"_s)->isChecked());
        QVERIFY(late.item(u"lock"_s)->isChecked());
    }

    void quitEndsTheEventLoop()
    {
        Tray tray(*m_control);
        m_main->show();
        m_control->setOverlayVisible(true);
        QTimer::singleShot(0, &tray, [&tray] { tray.item(u"quit"_s)->trigger(); });
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The tray is built after the interface has sent its texts: it starts with them.
    void labelsThatCameFirst()
    {
        m_tray.reset();
        QWindow overlay;
        OverlayControl control(m_main.get(), nullptr, m_bus.get());
        control.setTrayLabels({ u"Show Main Window"_s, u"Desktop Lyrics"_s, u"Lock ({keys})"_s, u"Quit Mabble Vell"_s,
            u"Mabble Vell Desktop Lyrics"_s });
        Tray tray(control);
        QCOMPARE(tray.item(u"show"_s)->text(), u"Show Main Window"_s);
        QCOMPARE(tray.item(u"lock"_s)->text(), u"Lock (Ctrl+Alt+Shift+L)"_s);
        QCOMPARE(tray.item(u"quit"_s)->text(), u"Quit Mabble Vell"_s);
        control.setOverlayWindow(&overlay);
        QCOMPARE(overlay.title(), u"Mabble Vell Desktop Lyrics"_s);
        m_tray = std::make_unique<Tray>(*m_control, [this] { ++m_quits; });
    }

    // No template images off macOS: the glyph comes in the ink that shows on the panel.
    void imageSuitsThePanel()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        QPalette light;
        light.setColor(QPalette::Window, QColor(0xee, 0xee, 0xec));
        QVERIFY(Tray::panelIsDark(dark));
        QVERIFY(!Tray::panelIsDark(light));
        for (bool forDark : { true, false }) {
            const QImage image = Tray::drawnImage(forDark).pixmap(QSize(22, 22)).toImage();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() < 200)
                        continue;
                    ++inked;
                    QVERIFY2(forDark ? c.lightness() > 200 : c.lightness() < 60, qPrintable(c.name()));
                }
            QVERIFY(inked > 20);
        }
    }

    // Installed, the symbolic icon goes to the panel by name, for the desktop to recolour.
    void symbolicIconByName()
    {
        QTemporaryDir dir;
        const QString apps = dir.filePath(u"hicolor/symbolic/apps"_s);
        QVERIFY(QDir().mkpath(apps));
        QVERIFY(QFile::copy(QStringLiteral(VELL_SOURCE_DIR "/assets/icons/tray-symbolic.svg"),
            apps + u"/com.orrinmabble.vell-symbolic.svg"_s));
        QFile index(dir.filePath(u"hicolor/index.theme"_s));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n[symbolic/apps]\nSize=16\nMinSize=8\n"
                    "MaxSize=512\nType=Scalable\n");
        index.close();
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({ dir.path() });
        QIcon::setThemeName(u"hicolor"_s);
        const QString name = Tray::trayImage().name(); // read while the theme is there
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);
        QCOMPARE(name, u"com.orrinmabble.vell-symbolic"_s);
    }

    void lockWithoutShortcut()
    {
        // No X server: one line on the log, and the tray still locks.
        std::FILE *log = std::tmpfile();
        QVERIFY(log);
        LockShortcut *shortcut = installLockShortcut(*m_control, m_tray.get(), log);
        QVERIFY(shortcut);
        QVERIFY(!shortcut->active());
        std::rewind(log);
        char buffer[256] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, log);
        std::fclose(log);
        QCOMPARE(QString::fromUtf8(buffer, qsizetype(n)),
            u"lock shortcut unavailable: global shortcuts need an X11 display (platform: offscreen)\n"_s);

        item("lock")->trigger();
        QVERIFY(m_control->locked());
        QVERIFY(item("lock")->isChecked());
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
