// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/mainview.h"
#include "interface/main/stagemodel.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/storage/keyvaluestore.h"
#include "support/fakebridge.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

// The stage's model headless, wired by a view model without any QML.
class TestStageModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void driverRunsOnlyForSyncedLinesInAShownWindow();
};

void TestStageModel::driverRunsOnlyForSyncedLinesInAShownWindow()
{
    QTemporaryDir dir;
    vell::KeyValueStore kv(dir.filePath(u"store.sqlite3"_s));
    vell::test::FakeBridge bridge;
    vell::Interface root(&bridge, &kv, false);
    vell::MainView view;
    view.setRoot(&root);
    view.componentComplete();
    vell::StageModel *stage = view.stage();
    QWindow window;
    stage->setWindow(&window);

    vell::PlayingTrack track;
    track.source = u"spotify"_s;
    track.title = u"Paper Moon"_s;
    track.trackId = u"paper-moon"_s;
    track.artist = u"Aki"_s;
    track.duration = 200;
    track.position = 1;
    vell::NowPlaying report;
    report.track = track;
    root.nowPlaying()->apply(report, root.clock()->now());
    view.lyrics()->importLrc(track, u"[00:00.50]one\n[00:05.00]two\n"_s);
    QCOMPARE(stage->screen(), u"synced"_s);
    QCOMPARE(stage->lines().size(), 2);
    QCOMPARE(stage->shownLines().size(), 2);
    // The window is not shown yet: nothing steps frames.
    QVERIFY(!stage->driver()->active());

    window.show();
    QVERIFY(stage->driver()->active());
    // Closed to the tray while the song goes on.
    window.hide();
    QVERIFY(!stage->driver()->active());
    window.show();
    QVERIFY(stage->driver()->active());

    // The song ends: another screen, and the lines stop.
    root.nowPlaying()->apply(vell::NowPlaying {}, root.clock()->now());
    QVERIFY(stage->screen() != u"synced"_s);
    QVERIFY(!stage->driver()->active());

    // A window that goes away takes its visibility with it.
    stage->setWindow(nullptr);
    root.nowPlaying()->apply(report, root.clock()->now());
    QCOMPARE(stage->screen(), u"synced"_s);
    QVERIFY(stage->driver()->active());
}

QTEST_MAIN(TestStageModel)
#include "tst_stagemodel.moc"
