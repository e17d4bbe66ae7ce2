// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/fakebridge.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::Json;

// The real main window on the offscreen platform, driven by keys and clicks.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void shortcuts();
    void clickOnLineSeeks();
    void importRefusesTextWithoutTimes();
    void trayLabelsFollowTheLanguage();

private:
    void play(double position, bool playing = false);
    QList<Json> commands(const QString &name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<vell::KeyValueStore> m_kv;
    std::unique_ptr<vell::test::FakeBridge> m_bridge;
    std::unique_ptr<vell::Interface> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    vell::MainView *m_view = nullptr;
    vell::PlayingTrack m_track;
};

void TestMainWindow::init()
{
    m_kv = std::make_unique<vell::KeyValueStore>(
        m_dir.filePath(u"%1.sqlite3"_s.arg(QString::fromLatin1(QTest::currentTestFunction()))));
    m_bridge = std::make_unique<vell::test::FakeBridge>();
    // A member signed in from the cache (this bridge has no network): the main frame shows.
    m_bridge->replies.insert(u"session_load"_s, vell::Reply::success(Json("rt-test")));
    m_kv->set(u"vell.user"_s, u"{\"id\":\"u1\",\"email\":\"kim@example.com\"}"_s);
    m_root = std::make_unique<vell::Interface>(m_bridge.get(), m_kv.get(), false);
    m_root->settings()->set(u"uiLang"_s, u"en"_s);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    m_window->resize(1100, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_view = m_window->findChild<vell::MainView *>();
    QVERIFY(m_view);
    m_track.source = u"spotify"_s;
    m_track.title = u"Paper Moon"_s;
    m_track.artist = u"Aki"_s;
    m_track.duration = 200;
    m_track.trackId = u"t1"_s;
}

void TestMainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
}

void TestMainWindow::play(double position, bool playing)
{
    m_track.position = position;
    m_track.playing = playing;
    vell::NowPlaying report;
    report.track = m_track;
    m_root->nowPlaying()->apply(report, m_root->clock()->now());
}

QList<Json> TestMainWindow::commands(const QString &name) const
{
    QList<Json> list;
    for (const auto &[n, args] : m_bridge->calls)
        if (n == name)
            list << args;
    return list;
}

void TestMainWindow::shortcuts()
{
    play(198);
    QTRY_VERIFY(m_window->activeFocusItem());
    QTest::keyClick(m_window, Qt::Key_Space);
    QCOMPARE(commands(u"player_command"_s).size(), 1);
    QVERIFY(commands(u"player_command"_s).last()["action"] == "playpause");

    QTest::keyClick(m_window, Qt::Key_Right);
    QVERIFY(commands(u"player_command"_s).last()["action"] == "seek");
    QCOMPARE(commands(u"player_command"_s).last()["position"].get<double>(), 199.5);

    // Modifiers turn the shortcuts off.
    QTest::keyClick(m_window, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(commands(u"player_command"_s).size(), 2);

    const QString key = m_root->nowPlaying()->songKey();
    QTest::keyClick(m_window, Qt::Key_BracketLeft);
    QCOMPARE(m_root->settings()->offsetFor(key), -0.25);
    QCOMPARE(m_view->offsetText(), u"-0.25s"_s);
    QTest::keyClick(m_window, Qt::Key_BracketRight);
    QTest::keyClick(m_window, Qt::Key_BracketRight);
    QCOMPARE(m_view->offsetText(), u"+0.25s"_s);

    m_view->togglePanel(u"display"_s);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_view->panel(), QString());
}

void TestMainWindow::clickOnLineSeeks()
{
    play(0.5);
    m_view->lyrics()->importLrc(m_track, u"[00:00.20]first line\n[00:10.00]second line\n[00:20.00]third\n"_s);
    QTRY_COMPARE(m_view->screen(), u"synced"_s);
    m_root->settings()->setOffset(m_root->nowPlaying()->songKey(), 1.0);

    QList<QQuickItem *> lines;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (QString::fromLatin1(item->metaObject()->className()) == u"vell::LyricLine")
            lines << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(m_window->contentItem());
    QCOMPARE(lines.size(), 3);
    std::sort(lines.begin(), lines.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({ 0, 0 }).y() < b->mapToScene({ 0, 0 }).y();
    });
    QTRY_VERIFY(lines[1]->height() > 0);
    // Let the column finish gliding so the click lands where the line is drawn.
    QTest::qWait(700);
    const QPointF second = lines[1]->mapToScene(QPointF(lines[1]->width() / 2, lines[1]->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, second.toPoint());
    QTRY_COMPARE(commands(u"player_command"_s).size(), 1);
    // Start 10, offset +1.00: playback resumes at 8.7.
    QCOMPARE(commands(u"player_command"_s).last()["position"].get<double>(), 8.7);
}

void TestMainWindow::importRefusesTextWithoutTimes()
{
    play(3);
    m_view->importText("just words\n[00:01.00] in the middle is no tag at the start? yes it is\n");
    QCOMPARE(m_view->notices()->kind(), u"success"_s);
    m_view->importText("plain words only\nand a tag [00:01.00] in the middle\n");
    QCOMPARE(m_view->notices()->kind(), u"error"_s);
    QCOMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.notLrc"_s));
    m_view->importText("\xEF\xBB\xBF[00:01.00]after a byte-order mark\n");
    QCOMPARE(m_view->notices()->kind(), u"success"_s);
    QCOMPARE(m_view->lyrics()->state().result->origin, u"import"_s);
}

void TestMainWindow::trayLabelsFollowTheLanguage()
{
    const auto sent = commands(u"tray_set_labels"_s);
    QVERIFY(!sent.isEmpty());
    QVERIFY(sent.last()["labels"]["lock"].get<std::string>().find("{keys}") != std::string::npos);
    m_root->settings()->set(u"uiLang"_s, u"ja"_s);
    const auto again = commands(u"tray_set_labels"_s);
    QCOMPARE(again.size(), sent.size() + 1);
    QVERIFY(again.last()["labels"]["quit"] != sent.last()["labels"]["quit"]);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
