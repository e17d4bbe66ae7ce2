// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/format.h"
#include "interface/main/notices.h"
#include "interface/main/stagelogic.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(vell::stage::Inputs)

class TestMainLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clock_data();
    void clock();
    void offset_data();
    void offset();
    void avatar_data();
    void avatar();
    void noticeTiming();
    void screens_data();
    void screens();
    void lineClickSeeks();
    void keys_data();
    void keys();
    void arrowSeek();
};

void TestMainLogic::screens_data()
{
    using vell::stage::Screen;
    QTest::addColumn<vell::stage::Inputs>("in");
    QTest::addColumn<int>("screen");
    vell::stage::Inputs base;
    base.probing = false;
    auto with = [&](auto f) {
        vell::stage::Inputs i = base;
        f(i);
        return i;
    };
    QTest::addRow("probing") << with([](auto &i) {
        i.probing = true;
        i.denied = { u"music"_s };
    }) << int(Screen::Empty);
    QTest::addRow("denied") << with([](auto &i) { i.denied = { u"music"_s, u"spotify"_s }; }) << int(Screen::Access);
    QTest::addRow("idle") << base << int(Screen::Idle);
    QTest::addRow("unsupported") << with([](auto &i) { i.supported = false; }) << int(Screen::Unsupported);
    QTest::addRow("preview") << with([](auto &i) {
        i.supported = false;
        i.inShell = false;
    }) << int(Screen::Preview);
    auto track = [&](auto f) {
        return with([&](auto &i) {
            i.hasTrack = true;
            i.lyricsForThisSong = true;
            i.lyricsStatus = u"ready"_s;
            f(i);
        });
    };
    QTest::addRow("denied but a track plays") << track([](auto &i) {
        i.denied = { u"music"_s };
        i.resultKind = u"synced"_s;
        i.timedLines = 3;
    }) << int(Screen::Synced);
    QTest::addRow("lyrics of another song") << track([](auto &i) {
        i.lyricsForThisSong = false;
        i.resultKind = u"synced"_s;
        i.timedLines = 3;
    }) << int(Screen::Loading);
    QTest::addRow("loading") << track([](auto &i) { i.lyricsStatus = u"loading"_s; }) << int(Screen::Loading);
    QTest::addRow("idle store") << track([](auto &i) { i.lyricsStatus = u"idle"_s; }) << int(Screen::Loading);
    QTest::addRow("error") << track([](auto &i) { i.lyricsStatus = u"error"_s; }) << int(Screen::Error);
    QTest::addRow("synced without lines")
        << track([](auto &i) { i.resultKind = u"synced"_s; }) << int(Screen::NotFound);
    QTest::addRow("plain") << track([](auto &i) { i.resultKind = u"plain"_s; }) << int(Screen::Plain);
    QTest::addRow("instrumental") << track([](auto &i) { i.resultKind = u"instrumental"_s; })
                                  << int(Screen::Instrumental);
    QTest::addRow("none") << track([](auto &i) { i.resultKind = u"none"_s; }) << int(Screen::NotFound);
}

void TestMainLogic::screens()
{
    QFETCH(vell::stage::Inputs, in);
    QFETCH(int, screen);
    QCOMPARE(int(vell::stage::choose(in)), screen);
}

void TestMainLogic::lineClickSeeks()
{
    QCOMPARE(vell::stage::seekTargetForLine(0.2, 0), 0.0);
    QCOMPARE(vell::stage::seekTargetForLine(10, 1.0), 8.7);
    QCOMPARE(vell::stage::deniedPlayerNames({ u"music"_s, u"spotify"_s }), (QStringList { u"Music"_s, u"Spotify"_s }));
    // Middle of a 40 px line at top 100 sits at 42 % of a 500 px stage.
    QCOMPARE(vell::stage::columnShift(500, 100, 40), 90);
}

void TestMainLogic::keys_data()
{
    using vell::keys::Action;
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("action");
    QTest::addRow("space") << int(Qt::Key_Space) << 0 << false << int(Action::PlayPause);
    QTest::addRow("space while typing") << int(Qt::Key_Space) << 0 << true << int(Action::None);
    QTest::addRow("ctrl+right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << false << int(Action::None);
    QTest::addRow("alt+[") << int(Qt::Key_BracketLeft) << int(Qt::AltModifier) << false << int(Action::None);
    QTest::addRow("meta+space") << int(Qt::Key_Space) << int(Qt::MetaModifier) << false << int(Action::None);
    QTest::addRow("shift+space still plays")
        << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false << int(Action::PlayPause);
    QTest::addRow("[") << int(Qt::Key_BracketLeft) << 0 << false << int(Action::OffsetDown);
    QTest::addRow("]") << int(Qt::Key_BracketRight) << 0 << false << int(Action::OffsetUp);
    QTest::addRow("left") << int(Qt::Key_Left) << 0 << false << int(Action::SeekBack);
    QTest::addRow("escape") << int(Qt::Key_Escape) << 0 << false << int(Action::ClosePanel);
    QTest::addRow("other") << int(Qt::Key_A) << 0 << false << int(Action::None);
}

void TestMainLogic::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, editing);
    QFETCH(int, action);
    QCOMPARE(int(vell::keys::forKey(key, Qt::KeyboardModifiers(modifiers), editing)), action);
}

void TestMainLogic::arrowSeek()
{
    QCOMPARE(vell::keys::arrowSeek(198, 200, true, +1), 199.5);
    QCOMPARE(vell::keys::arrowSeek(3, 200, true, -1), 0.0);
    QCOMPARE(vell::keys::arrowSeek(50, 200, true, +1), 55.0);
    QCOMPARE(vell::keys::arrowSeek(3, 0, true, +1), std::nullopt);
    QCOMPARE(vell::keys::arrowSeek(3, 200, false, +1), std::nullopt);
}

void TestMainLogic::clock_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << u"0:00"_s;
    QTest::addRow("59.99 floors") << 59.99 << u"0:59"_s;
    QTest::addRow("an hour") << 3600.0 << u"60:00"_s;
    QTest::addRow("75 minutes") << 4500.0 << u"75:00"_s;
    QTest::addRow("negative") << -3.0 << u"0:00"_s;
    QTest::addRow("nan") << qQNaN() << u"0:00"_s;
    QTest::addRow("61.5") << 61.5 << u"1:01"_s;
}

void TestMainLogic::clock()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(vell::format::clock(seconds), text);
}

void TestMainLogic::offset_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << u"+0.00s"_s;
    QTest::addRow("minus a quarter") << -0.25 << u"-0.25s"_s;
    QTest::addRow("one and a half") << 1.5 << u"+1.50s"_s;
    QTest::addRow("tiny negative") << -0.001 << u"+0.00s"_s;
    QTest::addRow("negative zero") << -0.0 << u"+0.00s"_s;
}

void TestMainLogic::offset()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(vell::format::offset(seconds), text);
}

void TestMainLogic::avatar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("letter");
    QTest::addRow("display name") << u"mika"_s << u"x@y"_s << u"M"_s;
    QTest::addRow("e-mail only") << QString() << u"kai@example.com"_s << u"K"_s;
    QTest::addRow("neither") << QString() << QString() << u"?"_s;
    QTest::addRow("blank name") << u"  "_s << u"ren@x"_s << u"R"_s;
    QTest::addRow("cjk") << u"美香"_s << QString() << u"美"_s;
    QTest::addRow("astral") << u"𠮷野"_s << QString() << u"𠮷"_s;
}

void TestMainLogic::avatar()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, letter);
    QCOMPARE(vell::format::avatarLetter(name, email), letter);
}

// The last of two quick notices keeps its full time.
void TestMainLogic::noticeTiming()
{
    vell::NoticeStore store;
    QSignalSpy spy(&store, &vell::NoticeStore::changed);
    store.show(u"one"_s);
    QCOMPARE(store.seq(), 1);
    QVERIFY(store.visible());
    QTest::qWait(1000);
    store.show(u"two"_s, u"error"_s);
    QCOMPARE(store.msg(), u"two"_s);
    QCOMPARE(store.kind(), u"error"_s);
    QCOMPARE(store.seq(), 2);
    QTest::qWait(vell::NoticeStore::DurationMs - 300);
    QVERIFY(store.visible());
    QTRY_VERIFY_WITH_TIMEOUT(!store.visible(), 1000);
    QCOMPARE(store.seq(), 2);
    QCOMPARE(spy.count(), 3);
}

QTEST_GUILESS_MAIN(TestMainLogic)
#include "tst_mainlogic.moc"
