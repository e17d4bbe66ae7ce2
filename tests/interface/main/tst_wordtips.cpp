// SPDX-License-Identifier: GPL-3.0-or-later
// The word tip and its cards in the real main window, signed in at the fake member service: the demo
// song with its sample analysis, hovered, pinned, a card saved, closed by Escape.
#include "accountbridge.h"
#include "fakes/fakeservice.h"
#include "interface/account/sessionstore.h"
#include "interface/learn/tips/tipstore.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyricview/lyricline.h"
#include "interface/main/cardactions.h"
#include "interface/main/mainview.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/quickitems.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;
using fakes::FakeService;

class TestWordTips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void hoverPinSaveAndEscape();
    void tipStaysInsideANarrowWindow();

private:
    void open(QSize size);
    void seekTo(double position);
    LyricLine *lineWith(const QString &segmentText) const;
    QPoint centreOf(LyricLine *line, int segment) const;

    QTemporaryDir m_dir;
    std::unique_ptr<fakes::FakeHttpServer> m_server;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<test::AccountBridge> m_bridge;
    std::unique_ptr<Interface> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    MainView *m_view = nullptr;
    int m_run = 0;
};

void TestWordTips::initTestCase()
{
    QQuickStyle::setStyle(u"Basic"_s);
}

void TestWordTips::init()
{
    m_server = std::make_unique<fakes::FakeHttpServer>();
    m_service = std::make_unique<FakeService>(*m_server);
    QVERIFY(m_server->start());
    m_kv = std::make_unique<KeyValueStore>(m_dir.filePath(u"kv%1.sqlite3"_s.arg(++m_run)));
    const Deployment deployment = Deployment::loopback(m_server->origin());
    m_bridge = std::make_unique<test::AccountBridge>(deployment);
    m_root = std::make_unique<Interface>(m_bridge.get(), m_kv.get(), false, deployment);
    m_root->settings()->set(u"uiLang"_s, u"en"_s);
    m_root->settings()->set(u"gloss"_s, u"zh-TW"_s);
    const Result<Done> signedIn = QCoro::waitFor(m_root->session()->login(
        QString::fromLatin1(FakeService::DemoEmail), QString::fromLatin1(FakeService::DemoPassword)));
    QVERIFY(signedIn.ok());
}

void TestWordTips::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
    m_bridge.reset();
    m_service.reset();
    m_server.reset();
}

void TestWordTips::open(QSize size)
{
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    QVERIFY(vell::test::showAtSize(m_window, size));
    m_view = m_window->findChild<MainView *>();
    QVERIFY(m_view);
    QTRY_COMPARE(m_view->sessionStatus(), u"signedIn"_s);
    seekTo(11.5);
    QTRY_COMPARE(m_view->stage()->lines().size(), 8);
    QTRY_VERIFY(lineWith(u"湯気"_s));
    // Let the column finish gliding, so that the pointer lands where the line is drawn.
    QTest::qWait(700);
}

void TestWordTips::seekTo(double position)
{
    // The demo song, paused.
    PlayingTrack track;
    track.source = demosong::source.toString();
    track.title = demosong::title.toString();
    track.artist = demosong::artist.toString();
    track.duration = demosong::duration;
    track.trackId = demosong::trackId.toString();
    track.position = position;
    NowPlaying report;
    report.track = track;
    m_root->nowPlaying()->apply(report, m_root->clock()->now());
}

LyricLine *TestWordTips::lineWith(const QString &segmentText) const
{
    for (QQuickItem *item : test::lyricLineItems(m_window->contentItem())) {
        auto *line = qobject_cast<LyricLine *>(item);
        for (const LyricSegment &seg : line->segmentList())
            if (seg.text == segmentText)
                return line;
    }
    return nullptr;
}

QPoint TestWordTips::centreOf(LyricLine *line, int segment) const
{
    return line->mapToScene(line->segmentRect(segment).center()).toPoint();
}

void TestWordTips::hoverPinSaveAndEscape()
{
    open({ 1100, 720 });
    TipStore *tips = m_root->tips();
    QQuickItem *tip = test::findItem(m_window->contentItem(), u"wordTip"_s);
    QVERIFY(tip);

    // Hovering が (a particle in the phrase 朝がひろがる) highlights the whole phrase and shows its tip.
    LyricLine *third = lineWith(u"ひろがる"_s);
    QVERIFY(third);
    int ga = -1;
    for (int i = 0; i < third->segmentList().size(); ++i)
        if (third->segmentList()[i].text == u"が"_s && i > 2)
            ga = i;
    QVERIFY(ga > 0);
    QTest::mouseMove(m_window, centreOf(third, ga));
    QTRY_VERIFY(tips->shown());
    QVERIFY(!tips->pinned());
    QCOMPARE(tips->text(), u"が"_s);
    QCOMPARE(third->highlightSegment(), ga);
    QCOMPARE(third->highlightGroup(), (QList<int> { ga - 1, ga, ga + 1 }));
    QTRY_COMPARE(tip->opacity(), 1.0);
    QVERIFY(tip->isVisible());
    // The line under the pointer is still raised as a whole.
    QTRY_COMPARE(third->parentItem()->parentItem()->opacity(), 0.75);
    // Placed by the rule, inside the window.
    const QRectF token = third->mapRectToScene(third->segmentRect(ga));
    const QRectF placed = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    QVERIFY2(placed.bottom() <= token.top() - 10 + 1 || placed.top() >= token.bottom() + 10 - 1,
        qPrintable(u"%1 %2"_s.arg(placed.top()).arg(token.top())));
    QVERIFY(placed.left() >= 8 && placed.right() <= m_window->width() - 8);

    // Leaving for a plain spot closes it.
    QTest::mouseMove(m_window, QPoint(20, m_window->height() / 2));
    QTRY_VERIFY(!tips->shown());
    QCOMPARE(third->highlightSegment(), -1);
    // So does the next line becoming current, and new displayed lines close even a pinned tip.
    QTest::mouseMove(m_window, centreOf(third, ga));
    QTRY_VERIFY(tips->shown());
    bool closedOnTheChange = false;
    const auto watch = connect(m_view->stage()->driver(), &LyricDriver::currentIndexChanged, this,
        [&closedOnTheChange, tips] { closedOnTheChange = !tips->shown(); });
    seekTo(14.5);
    QTRY_COMPARE(m_view->stage()->currentIndex(), 2);
    disconnect(watch);
    QVERIFY(closedOnTheChange);
    seekTo(11.5);
    QTRY_COMPARE(m_view->stage()->currentIndex(), 1);
    QTest::qWait(700);
    QTest::mouseMove(m_window, centreOf(third, ga) + QPoint(1, 0));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(third, ga) + QPoint(1, 0));
    QTRY_VERIFY(tips->pinned());
    m_root->settings()->set(u"analysisOn"_s, false);
    QTRY_VERIFY(!tips->shown());
    m_root->settings()->set(u"analysisOn"_s, true);
    QTRY_VERIFY(lineWith(u"湯気"_s));
    QTest::qWait(300);

    // A click pins the tip of 湯気 (a word without a span): one card, into the default deck.
    LyricLine *second = lineWith(u"湯気"_s);
    int yuge = -1;
    for (int i = 0; i < second->segmentList().size(); ++i)
        if (second->segmentList()[i].text == u"湯気"_s)
            yuge = i;
    QTest::mouseMove(m_window, centreOf(second, yuge));
    QTRY_VERIFY(tips->shown());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(second, yuge));
    QTRY_VERIFY(tips->pinned());
    auto *actions = m_window->findChild<CardActionsModel *>();
    QVERIFY(actions);
    QTRY_VERIFY(actions->shown());
    QTRY_COMPARE(actions->deckOptions().size(), 3); // default deck, the travel deck, a new deck
    QCOMPARE(actions->deckOptions()[0].toMap().value(u"label"_s).toString(), u"歌詞單字本・日文 (new deck)"_s);
    QCOMPARE(actions->deckOptions()[1].toMap().value(u"label"_s).toString(), u"Travel phrases (128)"_s);
    QCOMPARE(actions->choices().size(), 1);
    QQuickItem *button = test::findItem(m_window->contentItem(), u"saveCard-0"_s);
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible() && button->height() > 0);
    QTest::mouseClick(
        m_window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QTRY_COMPARE(m_service->cardRequests().size(), 1);
    const Json sent = m_service->cardRequests().first();
    QCOMPARE(stringAt(sent, "kind"), u"word"_s);
    QCOMPARE(stringAt(sent, "front"), u"湯気"_s);
    QCOMPARE(stringAt(sent["song"], "title"), demosong::title.toString());
    QTRY_VERIFY(actions->choices().value(0).toMap().value(u"saved"_s).toBool());
    QVERIFY(!actions->choices().value(0).toMap().value(u"enabled"_s).toBool());
    QVERIFY(m_view->notices()->msg().startsWith(u"Saved to “歌詞單字本・日文”"_s));
    // The tip is still pinned; the deck list now has the new lyric deck instead of the default one.
    QVERIFY(tips->pinned());
    QTRY_COMPARE(actions->deckOptions()[1].toMap().value(u"label"_s).toString(), u"歌詞單字本・日文 (1)"_s);

    // Escape closes it, and the keys are the player's again.
    QTest::keyClick(m_window, Qt::Key_Escape);
    // (The pointer may rest on a token and show its unpinned tip at once.)
    QVERIFY(!tips->pinned());
    m_bridge->commands.clear();
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_VERIFY(m_bridge->commands.contains(u"player_command"_s));

    // A new deck: the title field takes the keys, the buttons wait for a title, Escape gives the keys back.
    QTest::mouseMove(m_window, centreOf(second, yuge));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(second, yuge));
    QTRY_VERIFY(tips->pinned());
    actions->choose(int(actions->deckOptions().size()) - 1);
    QVERIFY(actions->newDeck());
    QQuickItem *field = test::findItem(m_window->contentItem(), u"newDeckTitle"_s);
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(!actions->choices().value(0).toMap().value(u"enabled"_s).toBool());
    for (const char c : QByteArrayLiteral("Kettle words"))
        QTest::keyClick(m_window, c);
    QCOMPARE(actions->newTitle(), u"Kettle words"_s);
    QVERIFY(actions->choices().value(0).toMap().value(u"enabled"_s).toBool());
    m_bridge->commands.clear();
    QTest::keyClick(m_window, Qt::Key_Escape);
    // (The pointer may rest on a token and show its unpinned tip at once.)
    QVERIFY(!tips->pinned());
    QTRY_VERIFY(!field->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Space);
    QTRY_VERIFY(m_bridge->commands.contains(u"player_command"_s));
}

void TestWordTips::tipStaysInsideANarrowWindow()
{
    // At 640 px the lines wrap: the last token of a long line sits near the right edge.
    open({ 640, 460 });
    TipStore *tips = m_root->tips();
    LyricLine *second = lineWith(u"湯気"_s);
    QVERIFY(second);
    const int last = int(second->segmentList().size()) - 1;
    QTest::mouseMove(m_window, centreOf(second, last));
    QTRY_VERIFY(tips->shown());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(second, last));
    QTRY_VERIFY(tips->pinned());
    QQuickItem *tip = test::findItem(m_window->contentItem(), u"wordTip"_s);
    QTRY_COMPARE(tip->opacity(), 1.0);
    const QRectF placed = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    QVERIFY2(placed.left() >= 8 && placed.right() <= 640 - 8, qPrintable(QString::number(placed.right())));
    QVERIFY(placed.top() >= 60);
    // A click elsewhere on a line only closes the pinned tip; the next one seeks.
    m_bridge->commands.clear();
    const QPoint beside(30, int(second->mapToScene({ 0, 10 }).y()));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, beside);
    QTRY_VERIFY(!tips->shown());
    QVERIFY(!m_bridge->commands.contains(u"player_command"_s));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, beside);
    QTRY_VERIFY(m_bridge->commands.contains(u"player_command"_s));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestWordTips test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wordtips.moc"
