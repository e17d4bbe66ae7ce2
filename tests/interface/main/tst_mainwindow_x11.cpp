// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server (xcb, OpenGL through llvmpipe): focus, popups, dialogs
// and layout behave there as on a desktop, which the offscreen platform does not show.
#include "interface/assets/fonts.h"
#include "interface/main/bottombarmodel.h"
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/fakebridge.h"
#include "support/quickitems.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;
using vell::Json;

// The desktop portal's file chooser as the session bus sees it: answers OpenFile on the request
// path the token names, with a scripted response.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FakePortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    { }

    uint response = 0;
    QString uri;
    QString parentWindow;
    QString title;
    QVariantMap options;
    int calls = 0;

public Q_SLOTS:
    QDBusObjectPath OpenFile(
        const QString &parent, const QString &dialogTitle, const QVariantMap &opts, const QDBusMessage &message)
    {
        ++calls;
        parentWindow = parent;
        title = dialogTitle;
        options = opts;
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path
            = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, opts.value(u"handle_token"_s).toString());
        QTimer::singleShot(50, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, u"org.freedesktop.portal.Request"_s, u"Response"_s);
            QVariantMap results;
            if (response == 0)
                results.insert(u"uris"_s, QStringList { uri });
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

class TestMainWindowX11 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void keysComeBackAfterTheChooser();
    void chooserOpensInTheMusicFolder();
    void chooserWithoutItsModulesIsANotice();
    void chooserTakesATypedOrPastedPath();
    void chosenRowIsReadableInEveryTheme();
    void portalChooserIsPreferred();
    void noticeIsACentredPill_data();
    void noticeIsACentredPill();
    void buttonsLeaveSpaceToThePlayer();
    void panelsCloseAndGiveTheKeysBack();
    void bottomBarFits_data();
    void bottomBarFits();

private:
    void open(const QString &lang, QSize size = QSize(1100, 720));
    void play(double position, bool playing = false);
    int playPauses() const;
    QQuickItem *item(const QString &name) const;
    // The bottom bar's view model (made with the frame).
    vell::BottomBarModel *bottomBar() const;
    void click(QQuickItem *target);

    QTemporaryDir m_dir;
    std::unique_ptr<vell::KeyValueStore> m_kv;
    std::unique_ptr<vell::test::FakeBridge> m_bridge;
    std::unique_ptr<vell::Interface> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    vell::MainView *m_view = nullptr;
    vell::PlayingTrack m_track;
    int m_opened = 0;
};

void TestMainWindowX11::initTestCase()
{
    vell::registerFonts();
}

void TestMainWindowX11::init()
{
    m_track.source = u"spotify"_s;
    m_track.title = u"Paper Moon"_s;
    m_track.artist = u"Aki"_s;
    m_track.duration = 200;
    m_track.trackId = u"t1"_s;
}

void TestMainWindowX11::open(const QString &lang, QSize size)
{
    m_kv = std::make_unique<vell::KeyValueStore>(m_dir.filePath(u"kv%1.sqlite3"_s.arg(++m_opened)));
    m_bridge = std::make_unique<vell::test::FakeBridge>();
    vell::test::seedCachedMember(*m_bridge, *m_kv);
    m_root = std::make_unique<vell::Interface>(m_bridge.get(), m_kv.get(), false);
    m_root->settings()->set(u"uiLang"_s, lang);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    m_window->resize(size);
    m_window->show();
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_view = m_window->findChild<vell::MainView *>();
    QVERIFY(m_view);
    // A portal on the test's bus would take the place of the in-window chooser.
    m_view->importer()->setUsePortal(false);
}

void TestMainWindowX11::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
    m_bridge.reset();
    m_kv.reset();
}

void TestMainWindowX11::play(double position, bool playing)
{
    m_track.position = position;
    m_track.playing = playing;
    vell::NowPlaying report;
    report.track = m_track;
    m_root->nowPlaying()->apply(report, m_root->clock()->now());
}

int TestMainWindowX11::playPauses() const
{
    int n = 0;
    for (const auto &[name, args] : m_bridge->calls)
        if (name == u"player_command" && args.value("action", "") == "playpause")
            ++n;
    return n;
}

vell::BottomBarModel *TestMainWindowX11::bottomBar() const
{
    auto *bar = m_window->findChild<vell::BottomBarModel *>();
    Q_ASSERT(bar);
    return bar;
}

QQuickItem *TestMainWindowX11::item(const QString &name) const
{
    QQuickItem *found = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
        if (found)
            return;
        // Controls of Qt's own dialogs have no object names: those are found by their text.
        if ((at->objectName() == name || (name.startsWith(u"text:") && at->property("text").toString() == name.mid(5)))
            && at->isVisible()) {
            found = at;
            return;
        }
        for (QQuickItem *child : at->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
    return found;
}

void TestMainWindowX11::click(QQuickItem *target)
{
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void TestMainWindowX11::keysComeBackAfterTheChooser()
{
    open(u"en"_s);
    play(20);
    QTRY_VERIFY(item(u"importButton"_s));
    click(item(u"importButton"_s));
    QTRY_VERIFY(m_view->importer()->isOpen());
    // Cancel with the keyboard, as a user would.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!m_view->importer()->isOpen());
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_COMPARE(playPauses(), 1);

    // Once more, closed with the mouse this time.
    click(item(u"importButton"_s));
    QTRY_VERIFY(m_view->importer()->isOpen());
    QTRY_VERIFY(item(u"text:Cancel"_s));
    const QString dir = qEnvironmentVariable("VELL_SCREENSHOTS");
    if (!dir.isEmpty()) {
        QTest::qWait(300);
        m_window->grabWindow().save(dir + u"/chooser-en.png"_s);
    }
    click(item(u"text:Cancel"_s));
    QTRY_VERIFY(!m_view->importer()->isOpen());
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_COMPARE(playPauses(), 2);
    QTest::keyClick(m_window, Qt::Key_BracketRight);
    QCOMPARE(bottomBar()->offsetText(), u"+0.25s"_s);
}

void TestMainWindowX11::chooserOpensInTheMusicFolder()
{
    // The scratch HOME of the X server wrapper has no Music folder at first: home, then Music.
    const QString music = QDir::home().filePath(u"Music"_s);
    QDir(music).removeRecursively();
    open(u"ja"_s);
    play(20);
    m_view->importer()->choose();
    QTRY_VERIFY(m_view->importer()->isOpen());
    QCOMPARE(m_view->importer()->folder().toLocalFile(), QDir::homePath());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!m_view->importer()->isOpen());

    QVERIFY(QDir().mkpath(music));
    m_view->importer()->choose();
    QTRY_VERIFY(m_view->importer()->isOpen());
    QCOMPARE(m_view->importer()->folder().toLocalFile(), music);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!m_view->importer()->isOpen());
}

namespace {

double luminance(const QColor &c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Replaces the text of the focused field with `text` (ASCII), typed key by key.
void retype(QWindow *window, const QString &text)
{
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

void TestMainWindowX11::chooserTakesATypedOrPastedPath()
{
    QTemporaryDir songs;
    const QString folder = songs.filePath(u"Lyrics"_s);
    QVERIFY(QDir().mkpath(folder + u"/Older"_s));
    QFile lrc(folder + u"/Harbour Song.lrc"_s);
    QVERIFY(lrc.open(QIODevice::WriteOnly));
    lrc.write("[00:01.00]first line\n[00:05.00]second line\n");
    lrc.close();

    open(u"en"_s);
    play(20);
    auto imported = [this] {
        const auto &timed = m_view->lyrics()->state().timed;
        return timed && !timed->isEmpty() && timed->at(0).text == u"first line"_s;
    };
    for (int round = 0; round < 2; ++round) {
        QTRY_VERIFY(item(u"importButton"_s));
        click(item(u"importButton"_s));
        QTRY_VERIFY(m_view->importer()->isOpen());
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = item(u"importPath"_s)));
        QTRY_VERIFY(field->hasActiveFocus());
        if (round == 1) {
            // The folder of the last import comes back, in the field too.
            QCOMPARE(m_view->importer()->folder().toLocalFile(), folder);
            QCOMPARE(field->property("text").toString(), folder);
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_VERIFY(!m_view->importer()->isOpen());
            break;
        }
        // A folder typed and Return: the chooser shows it, its lyrics file and its subfolder.
        retype(m_window, folder);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(u"text:Harbour Song.lrc"_s));
        QVERIFY(item(u"text:Older/"_s));
        QVERIFY(m_view->importer()->isOpen());
        // A path to nothing says so and keeps the chooser open.
        retype(m_window, u"no such file.lrc"_s);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(item(u"importError"_s));
        QVERIFY(m_view->importer()->isOpen());
        QVERIFY(!imported());
        // A file path pasted (quoted, as a file manager copies it) and Return imports it.
        QGuiApplication::clipboard()->setText(u"'"_s + lrc.fileName() + u"'"_s);
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!m_view->importer()->isOpen());
        QTRY_COMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.done"_s));
        QTRY_VERIFY(imported());
        // The keys are the frame's again.
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(playPauses(), 1);
    }
}

void TestMainWindowX11::chosenRowIsReadableInEveryTheme()
{
    QTemporaryDir songs;
    QFile lrc(songs.filePath(u"song.lrc"_s));
    QVERIFY(lrc.open(QIODevice::WriteOnly));
    lrc.write("[00:01.00]line\n");
    lrc.close();
    open(u"ja"_s);
    play(20);
    for (const QString &theme : m_root->settings()->themeIds()) {
        if (theme == u"custom")
            continue;
        m_root->settings()->set(u"theme"_s, theme);
        m_view->importer()->choose();
        QTRY_VERIFY(m_view->importer()->isOpen());
        QTRY_VERIFY(item(u"importPath"_s));
        retype(m_window, songs.path());
        QTest::keyClick(m_window, Qt::Key_Return);
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = item(u"text:song.lrc"_s)));
        click(name);
        QTRY_COMPARE(item(u"importPath"_s)->property("text").toString(), lrc.fileName());
        const QColor ink = name->property("color").value<QColor>();
        const QColor ground = name->parentItem()->property("color").value<QColor>();
        QVERIFY2(contrast(ink, ground) >= 3, qPrintable(u"%1: %2 on %3"_s.arg(theme, ink.name(), ground.name())));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!m_view->importer()->isOpen());
    }
}

void TestMainWindowX11::chooserWithoutItsModulesIsANotice()
{
    open(u"en"_s);
    play(20);
    m_view->importer()->setModules({ u"QtQuick.Dialogs"_s, u"Qt.labs.notinstalled"_s });
    QTRY_VERIFY(item(u"importButton"_s));
    click(item(u"importButton"_s));
    QVERIFY(!m_view->importer()->isOpen());
    QCOMPARE(m_view->notices()->kind(), u"error"_s);
    QCOMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.noChooser"_s));
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_COMPARE(playPauses(), 1);
}

void TestMainWindowX11::portalChooserIsPreferred()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_s);
    QVERIFY(bus.isConnected());
    FakePortal portal(bus);
    QVERIFY(bus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(u"org.freedesktop.portal.Desktop"_s));
    QTemporaryDir files;
    QFile lrc(files.filePath(u"song.lrc"_s));
    QVERIFY(lrc.open(QIODevice::WriteOnly));
    lrc.write("[00:01.00]from the portal\n");
    lrc.close();
    portal.uri = QUrl::fromLocalFile(lrc.fileName()).toString();

    open(u"ja"_s);
    m_view->importer()->setUsePortal(true);
    play(20);
    QTRY_VERIFY(item(u"importButton"_s));
    click(item(u"importButton"_s));
    QTRY_COMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.done"_s));
    QVERIFY(!m_view->importer()->isOpen());
    QCOMPARE(m_view->lyrics()->state().result->origin, u"import"_s);
    QVERIFY(portal.parentWindow.startsWith(u"x11:"_s));
    QCOMPARE(portal.title, m_root->settings()->tr()->t(u"import.title"_s));
    QVERIFY(portal.options.contains(u"current_folder"_s));
    QVERIFY(portal.options.contains(u"filters"_s));

    // Cancelled in the portal: nothing happens, and the keys still reach the player.
    portal.response = 1;
    const int seq = m_view->notices()->seq();
    click(item(u"importButton"_s));
    QTRY_COMPARE(portal.calls, 2);
    QTest::qWait(200);
    QCOMPARE(m_view->notices()->seq(), seq);
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_COMPARE(playPauses(), 1);
    // A second choice is possible once the first has ended.
    click(item(u"importButton"_s));
    QTRY_COMPARE(portal.calls, 3);

    bus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
    QDBusConnection::disconnectFromBus(u"fake-portal"_s);
}

void TestMainWindowX11::noticeIsACentredPill_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    QTest::addRow("dark, wide") << u"strawberry"_s << 1100;
    QTest::addRow("light, narrow") << u"milk"_s << 640;
}

void TestMainWindowX11::noticeIsACentredPill()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    open(u"es"_s, QSize(width, 560));
    m_root->settings()->set(u"theme"_s, theme);
    play(3);
    m_view->importer()->importText("plain words only\n");
    QQuickItem *pill = nullptr;
    QTRY_VERIFY((pill = item(u"noticePill"_s)));
    QTRY_COMPARE(item(u"notice"_s)->opacity(), 1.0);
    const QRectF r = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    QVERIFY2(r.width() > 100, qPrintable(u"pill width %1"_s.arg(r.width())));
    QVERIFY(r.left() >= 16 && r.right() <= width - 16);
    QVERIFY(qAbs(r.center().x() - width / 2.0) <= 1);
    QCOMPARE(qRound(r.bottom()), 560 - 76);
    // The long Spanish text wraps inside the pill instead of running off.
    QQuickItem *text = item(u"noticeText"_s);
    QVERIFY(text);
    const QRectF t = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    QVERIFY(r.contains(t));
    const QString dir = qEnvironmentVariable("VELL_SCREENSHOTS");
    if (!dir.isEmpty())
        m_window->grabWindow().save(u"%1/notice-%2-%3.png"_s.arg(dir, theme).arg(width));

    // A text wider than the window wraps onto more lines, whole, inside the pill.
    m_view->notices()->show(QString(u"Una nota bastante larga que no cabe en una sola línea. "_s).repeated(5));
    QTRY_VERIFY(text->property("lineCount").toInt() >= 2);
    const QRectF wide = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    QCOMPARE(wide.width(), width - 32.0);
    QVERIFY(wide.contains(text->mapRectToScene(QRectF(0, 0, text->width(), text->height()))));
    QVERIFY(!text->property("truncated").toBool());
    QCOMPARE(qRound(wide.bottom()), 560 - 76);
    if (!dir.isEmpty())
        m_window->grabWindow().save(u"%1/notice-wrapped-%2-%3.png"_s.arg(dir, theme).arg(width));
}

void TestMainWindowX11::buttonsLeaveSpaceToThePlayer()
{
    open(u"en"_s);
    play(20);
    for (const QString &name : { u"offsetDown"_s, u"offsetValue"_s, u"offsetUp"_s, u"avatar"_s }) {
        QTRY_VERIFY(item(name));
        click(item(name));
        m_view->closePanel();
        const int before = playPauses();
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(playPauses(), before + 1);
    }
    // A click on -0.25 then Space: the offset moved once, by the click only.
    QCOMPARE(bottomBar()->offsetText(), u"+0.25s"_s);

    // Tab reaches them, and each shows its ring.
    QSet<QString> reached;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *focused = m_window->activeFocusItem();
        if (focused && !focused->objectName().isEmpty()) {
            reached.insert(focused->objectName());
            QVERIFY2(focused->property("visualFocus").toBool(), qPrintable(focused->objectName()));
        }
    }
    for (const QString &name : { u"offsetDown"_s, u"offsetValue"_s, u"offsetUp"_s, u"avatar"_s, u"playButton"_s })
        QVERIFY2(reached.contains(name), qPrintable(name));
    const QString dir = qEnvironmentVariable("VELL_SCREENSHOTS");
    if (!dir.isEmpty()) {
        while (m_window->activeFocusItem() && m_window->activeFocusItem()->objectName() != u"offsetValue")
            QTest::keyClick(m_window, Qt::Key_Tab);
        m_window->grabWindow().save(dir + u"/focus-ring.png"_s);
    }
}

// Each panel opens from its button and closes by Escape or by a click outside; either way the
// player's keys work again at once.
void TestMainWindowX11::panelsCloseAndGiveTheKeysBack()
{
    open(u"en"_s);
    play(20);
    const QList<std::pair<QString, QString>> panels { { u"displayButton"_s, u"display"_s },
        { u"avatar"_s, u"account"_s } };
    for (const auto &[button, panel] : panels) {
        for (const bool byEscape : { true, false }) {
            QTRY_VERIFY(item(button));
            click(item(button));
            QTRY_COMPARE(m_view->panel(), panel);
            if (byEscape) {
                QTest::keyClick(m_window, Qt::Key_Escape);
            } else {
                QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(40, m_window->height() / 2));
            }
            QTRY_COMPARE(m_view->panel(), QString());
            const int before = playPauses();
            QTest::keyClick(m_window, Qt::Key_Space);
            QTRY_COMPARE(playPauses(), before + 1);
        }
    }

    // One click on the other panel's button switches to it, back and forth, twice; the keys
    // still close the last one and reach the player.
    click(item(u"displayButton"_s));
    QTRY_COMPARE(m_view->panel(), u"display"_s);
    for (int round = 0; round < 2; ++round) {
        click(item(u"avatar"_s));
        QTRY_COMPARE(m_view->panel(), u"account"_s);
        click(item(u"displayButton"_s));
        QTRY_COMPARE(m_view->panel(), u"display"_s);
    }
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(m_view->panel(), QString());
    const int before = playPauses();
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_COMPARE(playPauses(), before + 1);
}

void TestMainWindowX11::bottomBarFits_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("width");
    for (const char *lang : { "es", "vi", "ja", "en", "zh-TW", "zh-CN", "ko" })
        for (int width : { 640, 720, 760 })
            QTest::addRow("%s %d", lang, width) << QString::fromLatin1(lang) << width;
}

void TestMainWindowX11::bottomBarFits()
{
    QFETCH(QString, lang);
    QFETCH(int, width);
    open(lang, QSize(width, 460));
    QCOMPARE(m_window->width(), width);
    play(42);
    m_view->lyrics()->importLrc(m_track, u"[00:01.00]one\n[00:05.00]two\n"_s);
    QTRY_VERIFY(item(u"removeImport"_s));
    QTRY_VERIFY(item(u"importButton"_s));
    QTest::qWait(50);
    for (const QString &name : { u"playButton"_s, u"prevButton"_s, u"nextButton"_s, u"elapsed"_s, u"progress"_s,
             u"duration"_s, u"offsetLabel"_s, u"offsetDown"_s, u"offsetValue"_s, u"offsetUp"_s, u"removeImport"_s,
             u"importButton"_s, u"displayButton"_s, u"avatar"_s, u"sourceChip"_s, u"wordmark"_s }) {
        QQuickItem *control = item(name);
        QVERIFY2(control, qPrintable(name));
        const QRectF r = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        QVERIFY2(r.left() >= 0 && r.right() <= width && r.width() > 0,
            qPrintable(u"%1 at %2..%3 of %4"_s.arg(name).arg(r.left()).arg(r.right()).arg(width)));
    }
    // The progress bar gives way first, but never below 60 px; remove import is whole: its label, or
    // at 720 px and narrower its glyph.
    QVERIFY(item(u"progress"_s)->width() >= 60);
    QQuickItem *remove = item(u"removeImport"_s);
    QCOMPARE(remove->property("iconOnly").toBool(), width <= 720);
    QVERIFY2(remove->width() >= remove->implicitWidth() - 0.5,
        qPrintable(u"%1 of %2"_s.arg(remove->width()).arg(remove->implicitWidth())));
    // The title keeps the room the bar has; at 720 px and narrower it gives way, the chip stays.
    QQuickItem *title = vell::test::findItem(m_window->contentItem(), u"trackTitle"_s);
    QVERIFY(title);
    QCOMPARE(title->isVisible(), width > 720);
    if (width > 720)
        QVERIFY(title->width() > 0);
    const QString dir = qEnvironmentVariable("VELL_SCREENSHOTS");
    if (!dir.isEmpty() && width == 640)
        m_window->grabWindow().save(u"%1/bottombar-%2-%3.png"_s.arg(dir, lang).arg(width));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    TestMainWindowX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow_x11.moc"
