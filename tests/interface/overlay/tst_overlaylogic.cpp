// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/linesmirror.h"
#include "interface/overlay/overlayposition.h"
#include "interface/overlay/overlaysettings.h"
#include "interface/overlay/overlaytoolbar.h"
#include "interface/storage/keyvaluestore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::Json;
using vell::OverlaySettings;
using vell::OverlaySettingsStore;
using vell::overlaypos::Screen;

Q_DECLARE_METATYPE(OverlaySettings)

class TestOverlayLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void settingsLoad_data();
    void settingsLoad();
    void settingsSteps_data();
    void settingsSteps();
    void settingsWrittenWhole();
    void mirrorReadsMessages();
    void mirrorKeepsLinesInOrder();
    void positionParse_data();
    void positionParse();
    void positionBackOnScreen_data();
    void positionBackOnScreen();
    void positionPhysicalRoundTrip();
    void toolbarTimers();
    void toolbarLocked();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<vell::KeyValueStore> m_kv;
};

void TestOverlayLogic::init()
{
    m_kv = std::make_unique<vell::KeyValueStore>(
        m_dir.filePath(u"%1-%2.sqlite3"_s.arg(QString::fromLatin1(QTest::currentTestFunction()),
            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'))));
}

void TestOverlayLogic::settingsLoad_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<OverlaySettings>("expected");
    const OverlaySettings defaults;
    OverlaySettings mine;
    mine.alpha = 70;
    mine.fontSize = 40;
    mine.base = u"theme"_s;
    mine.showTr = false;
    QTest::addRow("nothing stored") << QString() << defaults;
    QTest::addRow("version 1")
        << uR"({"state":{"alpha":70,"fontSize":40,"base":"theme","outline":true,"showTr":false,"showNext":true},"version":1})"_s
        << mine;
    QTest::addRow("another version is ignored") << uR"({"state":{"alpha":70},"version":2})"_s << defaults;
    QTest::addRow("no version") << uR"({"state":{"alpha":70}})"_s << defaults;
    QTest::addRow("not JSON") << u"{alpha"_s << defaults;
    OverlaySettings partial = defaults;
    partial.showNext = false;
    QTest::addRow("bad fields cost only themselves")
        << uR"({"state":{"alpha":170,"fontSize":"big","base":"white","showNext":false},"version":1})"_s << partial;
}

void TestOverlayLogic::settingsLoad()
{
    QFETCH(QString, stored);
    QFETCH(OverlaySettings, expected);
    if (!stored.isNull())
        m_kv->set(u"vell.overlay"_s, stored);
    OverlaySettingsStore store(m_kv.get());
    QVERIFY2(store.state() == expected, vell::dumpJson(store.state().toJson()).c_str());
}

void TestOverlayLogic::settingsSteps_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("alphaAfter");
    QTest::addColumn<int>("fontAfter");
    QTest::addRow("smaller") << 55 << 30 << "smaller" << 55 << 28;
    QTest::addRow("smaller at 18 stays") << 55 << 18 << "smaller" << 55 << 18;
    QTest::addRow("smaller at 19 stops at 18") << 55 << 19 << "smaller" << 55 << 18;
    QTest::addRow("bigger") << 55 << 30 << "bigger" << 55 << 32;
    QTest::addRow("bigger at 64 stays") << 55 << 64 << "bigger" << 55 << 64;
    QTest::addRow("fainter") << 55 << 30 << "fainter" << 40 << 30;
    QTest::addRow("fainter at 10 gives 0") << 10 << 30 << "fainter" << 0 << 30;
    QTest::addRow("darker at 95 gives 100") << 95 << 30 << "darker" << 100 << 30;
    QTest::addRow("darker at 100 stays") << 100 << 30 << "darker" << 100 << 30;
}

void TestOverlayLogic::settingsSteps()
{
    QFETCH(int, alpha);
    QFETCH(int, fontSize);
    QFETCH(QString, step);
    QFETCH(int, alphaAfter);
    QFETCH(int, fontAfter);
    OverlaySettingsStore store(m_kv.get());
    OverlaySettings start;
    start.alpha = alpha;
    start.fontSize = fontSize;
    store.set(start);
    const QHash<QString, void (OverlaySettingsStore::*)()> steps { { u"smaller"_s, &OverlaySettingsStore::smaller },
        { u"bigger"_s, &OverlaySettingsStore::bigger }, { u"fainter"_s, &OverlaySettingsStore::fainter },
        { u"darker"_s, &OverlaySettingsStore::darker } };
    (store.*steps.value(step))();
    QCOMPARE(store.state().alpha, alphaAfter);
    QCOMPARE(store.state().fontSize, fontAfter);
}

void TestOverlayLogic::settingsWrittenWhole()
{
    {
        OverlaySettingsStore store(m_kv.get());
        store.toggleBase();
        store.toggleTranslation();
        QCOMPARE(store.state().base, u"theme"_s);
        const Json doc = vell::parseJson(*m_kv->get(u"vell.overlay"_s));
        QCOMPARE(doc["version"].get<int>(), 1);
        // All six fields, in their documented order.
        QCOMPARE(vell::dumpJson(doc["state"]),
            std::string(R"({"alpha":55,"fontSize":30,"base":"theme","outline":true,"showTr":false,"showNext":true})"));
        store.toggleBase();
    }
    OverlaySettingsStore again(m_kv.get());
    QCOMPARE(again.state().base, u"black"_s);
    QCOMPARE(again.state().showTr, false);
}

void TestOverlayLogic::mirrorReadsMessages()
{
    const Json message = vell::parseJson(std::string_view(R"({
        "song": "paper moon|aki|200",
        "lines": [
          {"start": 1, "end": 3, "text": "夜空", "segs": [{"text": "夜", "a": 1, "b": 2}, {"text": "空", "a": 2, "b": 3}],
           "tr": "night sky"},
          {"start": 3, "end": 5, "text": "broken", "segs": []},
          {"start": 5, "end": 7, "text": "星", "segs": [{"text": "星", "a": 5, "b": 7, "tok": 3, "ti": 0}]}
        ],
        "lang": "ja", "offset": 0.25})"));
    const vell::LinesMirror m = vell::LinesMirror::fromMessage(message);
    QCOMPARE(m.song, u"paper moon|aki|200"_s);
    QVERIFY(m.lines);
    // A line without segments cannot be sung; the others stay.
    QCOMPARE(m.lines->size(), 2);
    QCOMPARE(m.lines->at(0).tr, u"night sky"_s);
    QCOMPARE(m.lines->at(0).timing.segs.size(), 2);
    QCOMPARE(m.lines->at(1).tr, QString());
    // Learning fields travel to QML as they came.
    QCOMPARE(m.lines->at(1).view[u"segs"_s].toList().first().toMap()[u"tok"_s].toInt(), 3);
    QCOMPARE(m.offset, 0.25);

    const vell::LinesMirror none = vell::LinesMirror::fromMessage(
        vell::parseJson(std::string_view(R"({"song": null, "lines": null, "lang": "ko", "offset": 0})")));
    QVERIFY(none.song.isNull());
    QVERIFY(!none.lines);
    QCOMPARE(none.lang, u"ko"_s);

    const vell::LinesMirror junk = vell::LinesMirror::fromMessage(Json::array({ 1, 2 }));
    QVERIFY(junk == vell::LinesMirror());
    QCOMPARE(junk.lang, u"ja"_s);
}

void TestOverlayLogic::mirrorKeepsLinesInOrder()
{
    const Json message = vell::parseJson(std::string_view(R"({"song": "s", "lines": [
          {"start": 9, "end": 10, "text": "c", "segs": [{"text": "c", "a": 9, "b": 10}]},
          {"start": 2, "end": 9, "text": "a", "segs": [{"text": "a", "a": 2, "b": 9}]},
          {"start": 2, "end": 9, "text": "b", "segs": [{"text": "b", "a": 2, "b": 9}]}]})"));
    const vell::LinesMirror m = vell::LinesMirror::fromMessage(message);
    QStringList texts;
    for (const auto &line : *m.lines)
        texts << line.timing.text;
    QCOMPARE(texts, (QStringList { u"a"_s, u"b"_s, u"c"_s }));
}

void TestOverlayLogic::positionParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QPoint>("point");
    QTest::addRow("plain") << uR"({"x":120,"y":-40})"_s << true << QPoint(120, -40);
    QTest::addRow("fraction rounds") << uR"({"x":10.6,"y":3})"_s << true << QPoint(11, 3);
    QTest::addRow("missing y") << uR"({"x":10})"_s << false << QPoint();
    QTest::addRow("text") << uR"({"x":"10","y":3})"_s << false << QPoint();
    QTest::addRow("array") << u"[1,2]"_s << false << QPoint();
    QTest::addRow("not JSON") << u"x=1"_s << false << QPoint();
    QTest::addRow("absurd") << uR"({"x":1e300,"y":3})"_s << false << QPoint();
}

void TestOverlayLogic::positionParse()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QPoint, point);
    const auto parsed = vell::overlaypos::parse(text);
    QCOMPARE(parsed.has_value(), readable);
    if (readable) {
        QCOMPARE(*parsed, point);
        QCOMPARE(vell::overlaypos::parse(vell::overlaypos::format(point)), parsed);
    }
}

void TestOverlayLogic::positionBackOnScreen_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("placed");
    // Two screens side by side, the overlay 900 by 120.
    QTest::addRow("on the first screen") << QPoint(100, 500) << QPoint(100, 500);
    QTest::addRow("centre on the second") << QPoint(1500, 200) << QPoint(1500, 200);
    QTest::addRow("straddling, centre on a screen") << QPoint(900, 300) << QPoint(900, 300);
    QTest::addRow("below the first") << QPoint(0, 1000) << QPoint(0, 680);
    QTest::addRow("far below, nearer the second") << QPoint(300, 2000) << QPoint(1280, 960);
    QTest::addRow("right of both") << QPoint(5000, 100) << QPoint(3200 - 900, 100);
    QTest::addRow("above and left") << QPoint(-2000, -900) << QPoint(0, 0);
    // The half-open test: a centre exactly on the bottom edge is off the screen.
    QTest::addRow("centre on the bottom edge") << QPoint(100, 800 - 60) << QPoint(100, 680);
}

void TestOverlayLogic::positionBackOnScreen()
{
    QFETCH(QPoint, stored);
    QFETCH(QPoint, placed);
    const QList<Screen> screens { { QRect(0, 0, 1280, 800), 1 }, { QRect(1280, 0, 1920, 1080), 1 } };
    QCOMPARE(vell::overlaypos::onScreen(stored, QSize(900, 120), screens), placed);
    QCOMPARE(vell::overlaypos::onScreen(stored, QSize(900, 120), {}), stored);
}

void TestOverlayLogic::positionPhysicalRoundTrip()
{
    // A 2560 by 1600 pixel monitor at scale 2, and a second one at scale 1 to its right.
    const QList<Screen> screens { { QRect(0, 0, 1280, 800), 2 }, { QRect(2560, 0, 1920, 1080), 1 } };
    QCOMPARE(vell::overlaypos::toPhysical(QPoint(192, 550), screens), QPoint(384, 1100));
    QCOMPARE(vell::overlaypos::toLogical(QPoint(384, 1100), screens), QPoint(192, 550));
    QCOMPARE(vell::overlaypos::toPhysical(QPoint(2600, 40), screens), QPoint(2600, 40));
    QCOMPARE(vell::overlaypos::toLogical(QPoint(2600, 40), screens), QPoint(2600, 40));
}

void TestOverlayLogic::toolbarTimers()
{
    vell::OverlayToolbar bar;
    QVERIFY(!bar.shown());
    bar.pointerMoved();
    QVERIFY(bar.shown());
    QCOMPARE(bar.pendingHide(), 2500);
    bar.pointerLeft();
    QCOMPARE(bar.pendingHide(), 600);
    bar.hideTimerFired();
    QVERIFY(!bar.shown());

    // Inside the toolbar it stays open: no timer runs, and one that fires anyway does nothing.
    bar.pointerMoved();
    bar.enterToolbar();
    QCOMPARE(bar.pendingHide(), -1);
    bar.pointerMoved();
    bar.hideTimerFired();
    QVERIFY(bar.shown());
    bar.leaveToolbar();
    QCOMPARE(bar.pendingHide(), 2500);

    // Leaving the window from the toolbar: the short delay wins whichever leave comes first.
    bar.enterToolbar();
    bar.pointerLeft();
    bar.leaveToolbar();
    QCOMPARE(bar.pendingHide(), 600);
    bar.enterToolbar();
    bar.leaveToolbar();
    bar.pointerLeft();
    QCOMPARE(bar.pendingHide(), 600);

    // The real timer does fire.
    bar.pointerMoved();
    bar.pointerLeft();
    QTRY_VERIFY_WITH_TIMEOUT(!bar.shown(), 2000);
}

void TestOverlayLogic::toolbarLocked()
{
    vell::OverlayToolbar bar;
    bar.pointerMoved();
    bar.enterToolbar();
    bar.setLocked(true);
    QVERIFY(!bar.shown());
    QCOMPARE(bar.pendingHide(), -1);
    bar.pointerMoved();
    QVERIFY(!bar.shown());
    bar.setLocked(false);
    // The hold ended with the lock; the next movement starts the ordinary delay.
    bar.pointerMoved();
    QCOMPARE(bar.pendingHide(), 2500);
}

QTEST_GUILESS_MAIN(TestOverlayLogic)
#include "tst_overlaylogic.moc"
