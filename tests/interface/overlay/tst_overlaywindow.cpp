// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/bridge/previewbridge.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"
#include "interface/learn/store/sampleanalysis.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyricview/lyricline.h"
#include "interface/main/overlaylink.h"
#include "interface/overlay/overlayposition.h"
#include "interface/overlay/overlayview.h"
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

// The overlay window on the offscreen platform, linked to a main window's stores through one
// fake bridge (it delivers every event to every listener, as the two windows' bus would).
class TestOverlayWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void helloGetsTheLinesBeingSung();
    void translationAndNextLine();
    void analysedLinesKeepTheirReadings();
    void notesWithoutLines();
    void toolbarGrowsTheWindowAndLockHidesIt();
    void buttonsSendCommandsAndStepTheStore();
    void settingsReloadRecolours();
    void linkMadeLaterSendsTheSettings();
    void toolbarStaysUnderThePointer();
    void onlyARealDragMovesTheWindow();
    void storedLookAppliesAtStart();
    void previewSingsTheDemoAtTheBottom();
    void rememberedPositionComesBackOnScreen();

private:
    bool openOverlay();
    void play(double position, bool playing = true);
    void sendLines(const Json &lines);
    QList<Json> commands(const QString &name) const;
    QQuickItem *child(const char *name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<vell::KeyValueStore> m_kv;
    std::unique_ptr<vell::test::FakeBridge> m_bridge;
    std::unique_ptr<vell::Interface> m_main;
    std::unique_ptr<vell::LyricsStore> m_lyrics;
    std::unique_ptr<vell::Interface> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    vell::OverlayView *m_view = nullptr;
    vell::PlayingTrack m_track;
    QList<Json> m_events;
};

void TestOverlayWindow::init()
{
    m_kv = std::make_unique<vell::KeyValueStore>(
        m_dir.filePath(u"%1.sqlite3"_s.arg(QString::fromLatin1(QTest::currentTestFunction()))));
    m_bridge = std::make_unique<vell::test::FakeBridge>();
    m_bridge->label = u"overlay"_s;
    m_bridge->replies.insert(u"overlay_status"_s,
        vell::Reply::success(vell::parseJson(std::string_view(R"({"visible":true,"locked":false})"))));
    m_events.clear();
    connect(m_bridge.get(), &vell::test::FakeBridge::fired, this, [this](const QString &name, const Json &payload) {
        Json e = Json::object();
        e["name"] = vell::toStd(name);
        e["payload"] = payload;
        m_events << e;
    });
    m_main = std::make_unique<vell::Interface>(m_bridge.get(), m_kv.get(), false);
    m_main->settings()->set(u"uiLang"_s, u"en"_s);
    m_lyrics = std::make_unique<vell::LyricsStore>(
        m_kv.get(), m_main->settings(), [](vell::SongQuery) -> QCoro::Task<vell::LrclibResult> {
            co_return vell::LrclibResult::failure(u"offline"_s);
        });
    m_track.source = u"spotify"_s;
    m_track.title = u"Paper Moon"_s;
    m_track.artist = u"Aki"_s;
    m_track.duration = 200;
    m_track.trackId = u"t1"_s;
}

void TestOverlayWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
    m_lyrics.reset();
    m_main.reset();
}

bool TestOverlayWindow::openOverlay()
{
    m_root = std::make_unique<vell::Interface>(m_bridge.get(), m_kv.get(), true);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    if (!m_window)
        return false;
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_window->resize(700, 170);
    m_window->show();
    m_view = m_window->findChild<vell::OverlayView *>();
    return QTest::qWaitForWindowExposed(m_window) && m_view;
}

void TestOverlayWindow::play(double position, bool playing)
{
    m_track.position = position;
    m_track.playing = playing;
    vell::NowPlaying report;
    report.track = m_track;
    for (vell::Interface *root : { m_main.get(), m_root.get() })
        if (root)
            root->nowPlaying()->apply(report, root->clock()->now());
}

void TestOverlayWindow::sendLines(const Json &lines)
{
    Json message = Json::object();
    message["song"] = vell::toStd(m_root->nowPlaying()->songKey());
    message["lines"] = lines;
    message["lang"] = "ja";
    message["offset"] = 0;
    m_bridge->emitTo(u"overlay"_s, u"vell:lines"_s, message);
}

QList<Json> TestOverlayWindow::commands(const QString &name) const
{
    return m_bridge->callsTo(name);
}

QQuickItem *TestOverlayWindow::child(const char *name) const
{
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String(name))
            return item;
        for (QQuickItem *c : item->childItems())
            if (QQuickItem *hit = find(c))
                return hit;
        return nullptr;
    };
    QQuickItem *hit = find(m_window->contentItem());
    if (!hit)
        qFatal("no item %s", name);
    return hit;
}

void TestOverlayWindow::helloGetsTheLinesBeingSung()
{
    // The main window already sings when the overlay opens.
    vell::OverlayLink link(m_bridge.get(), m_main->settings(), m_main->nowPlaying(), m_lyrics.get());
    play(11);
    m_lyrics->importLrc(m_track, u"[00:01.00]最初の行\n[00:10.00]二番目の行\n[00:20.00]三番目\n"_s);
    m_main->settings()->setOffset(m_main->nowPlaying()->songKey(), 0.5);
    QTRY_COMPARE(m_lyrics->state().status, u"ready"_s);

    const auto linesSent = [this] {
        return std::count_if(m_events.begin(), m_events.end(), [](const Json &e) { return e["name"] == "vell:lines"; });
    };
    const auto before = linesSent();
    QVERIFY(openOverlay());
    play(11);
    // One hello, answered with the lines at once.
    QCOMPARE(
        std::count_if(m_events.begin(), m_events.end(), [](const Json &e) { return e["name"] == "vell:hello"; }), 1);
    QCOMPARE(linesSent(), before + 1);
    QCOMPARE(m_view->mirror().offset, 0.5);
    QCOMPARE(m_view->content(), u"lines"_s);
    QTRY_COMPARE(m_view->currentIndex(), 1);
    QCOMPARE(m_view->segments().first().toMap()[u"text"_s].toString().left(1), u"二"_s);
    QCOMPARE(m_view->nextText(), u"三番目"_s);
    auto *line = child("sungLine");
    QVERIFY(line);
    QTRY_VERIFY(line->property("time").toDouble() >= 11.5);

    // A change of offset in the main window reaches the overlay; an equal view is not sent again.
    const auto sent = linesSent();
    m_main->settings()->setOffset(m_main->nowPlaying()->songKey(), -2);
    QCOMPARE(linesSent(), sent + 1);
    QCOMPARE(m_view->mirror().offset, -2.0);
    QTRY_COMPARE(m_view->currentIndex(), 0);
    m_main->settings()->set(u"alpha"_s, 40);
    QCOMPARE(linesSent(), sent + 1);

    // Now-playing reports of the same song describe no line again and send nothing.
    const int built = link.linesBuilt();
    for (double at : { 12.0, 12.5, 13.0 })
        play(at);
    play(13, false);
    QCOMPARE(linesSent(), sent + 1);
    QCOMPARE(link.linesBuilt(), built);
    // Neither does a change of offset, which is sent.
    m_main->settings()->setOffset(m_main->nowPlaying()->songKey(), 1);
    QCOMPARE(linesSent(), sent + 2);
    QCOMPARE(link.linesBuilt(), built);
    // New lyrics are described again.
    m_lyrics->importLrc(m_track, u"[00:01.00]最初の行\n[00:10.00]ほかの行\n"_s);
    QTRY_COMPARE(m_view->segments().first().toMap()[u"text"_s].toString().left(1), u"ほ"_s);
    QVERIFY(link.linesBuilt() > built);
}

// The demo's analysed lines as the main window sends them: readings follow the ruby setting, the
// marks are always drawn.
void TestOverlayWindow::analysedLinesKeepTheirReadings()
{
    vell::OverlayLink link(m_bridge.get(), m_main->settings(), m_main->nowPlaying(), m_lyrics.get());
    const QList<vell::TimedLine> shown
        = vell::mergeAnalysis(vell::buildTimedLines(vell::parseLrc(vell::demoSongLrc()).lines), vell::sampleAnalysis());
    link.setDisplayedLines([shown] { return shown; });
    play(11.5);
    m_lyrics->importLrc(m_track, vell::demoSongLrc());
    QTRY_COMPARE(m_lyrics->state().status, u"ready"_s);
    QVERIFY(openOverlay());
    play(11.5);
    m_main->settings()->set(u"marks"_s, false);
    QTRY_COMPARE(m_view->currentIndex(), 1);
    auto *line = qobject_cast<vell::LyricLine *>(child("sungLine"));
    QVERIFY(line);
    QTRY_COMPARE(line->segmentList().size(), 7);
    QCOMPARE(line->segmentList()[4].parts, (QList<vell::LyricPart> { { u"湯気"_s, u"ゆげ"_s, 0, 1 } }));
    QCOMPARE(line->spanList(), (QList<vell::LyricSpan> { { 2, 2, u"g"_s } }));
    QVERIFY(line->rubyVisible());
    m_main->settings()->set(u"ruby"_s, false);
    QTRY_VERIFY(!line->rubyVisible());
    QVERIFY(line->marksVisible());
}

void TestOverlayWindow::translationAndNextLine()
{
    QVERIFY(openOverlay());
    play(2);
    // The main window shows no translation row; the overlay's own switch decides.
    m_main->settings()->set(u"rows"_s,
        QVariantList {
            QVariantList { u"orig"_s, true }, QVariantList { u"tr"_s, false }, QVariantList { u"rom"_s, false } });
    sendLines(vell::parseJson(std::string_view(R"([
        {"start": 1, "end": 4, "text": "君の声", "segs": [{"text": "君の", "a": 1, "b": 2.5}, {"text": "声", "a": 2.5, "b": 4}], "tr": "Your voice"},
        {"start": 4, "end": 8, "text": "遠くまで", "segs": [{"text": "遠くまで", "a": 4, "b": 8}]}])")));
    QTRY_COMPARE(m_view->currentIndex(), 0);
    QCOMPARE(m_view->translation(), u"Your voice"_s);
    QCOMPARE(m_view->nextText(), u"遠くまで"_s);
    QVERIFY(child("translation")->isVisible());
    QVERIFY(child("translation")->height() > 0);

    m_view->toggleTranslation();
    QCOMPARE(m_view->translation(), QString());
    QVERIFY(!child("translation")->isVisible());

    vell::OverlaySettings s = m_view->settings()->state();
    s.showNext = false;
    m_view->settings()->set(s);
    QCOMPARE(m_view->nextText(), QString());
    QVERIFY(!child("nextLine")->isVisible());

    // Lines of another song are not sung against this one's clock.
    Json other = Json::object();
    other["song"] = "another|song|100";
    other["lines"] = Json::array();
    m_bridge->emitTo(u"overlay"_s, u"vell:lines"_s, other);
    QCOMPARE(m_view->content(), u"track"_s);
}

void TestOverlayWindow::notesWithoutLines()
{
    QVERIFY(openOverlay());
    QCOMPARE(m_view->content(), u"idle"_s);
    QCOMPARE(child("note")->property("text").toString(), m_root->settings()->tr()->t(u"stage.idleTitle"_s));
    play(3);
    QCOMPARE(m_view->content(), u"track"_s);
    QCOMPARE(child("note")->property("lead").toString(), u"Paper Moon"_s);
    QCOMPARE(child("note")->property("text").toString(), u"Aki"_s);
    QVERIFY(!child("sungLine")->isVisible());
}

void TestOverlayWindow::toolbarGrowsTheWindowAndLockHidesIt()
{
    QVERIFY(openOverlay());
    play(3);
    // The test's pointer rests over the new window: the toolbar hides after the long delay.
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->toolbarShown(), 4000);
    // Fitted to the box, which holds the note.
    const int closed = int(std::ceil(child("lyricBox")->height()));
    QTRY_COMPARE(m_window->height(), closed);
    QTest::mouseMove(m_window, QPoint(100, 20));
    QTest::mouseMove(m_window, QPoint(110, 22));
    QTRY_VERIFY(m_view->toolbarShown());
    // The toolbar's height (28 + 2 × 3) and the 6-pixel gap.
    QTRY_COMPARE(m_window->height(), closed + 34 + 6);

    m_bridge->emitAll(u"vell:overlay"_s, vell::parseJson(std::string_view(R"({"visible":true,"locked":true})")));
    QVERIFY(m_view->locked());
    QVERIFY(!m_view->toolbarShown());
    QTRY_COMPARE(m_window->height(), closed);
    // The ordinary cursor while locked.
    QCOMPARE(child("dragHandle")->cursor().shape(), Qt::ArrowCursor);
    m_bridge->emitAll(u"vell:overlay"_s, vell::parseJson(std::string_view(R"({"visible":true,"locked":false})")));
    QCOMPARE(child("dragHandle")->cursor().shape(), Qt::OpenHandCursor);
    m_bridge->emitAll(u"vell:overlay"_s, vell::parseJson(std::string_view(R"({"visible":true,"locked":true})")));
    QTest::mouseMove(m_window, QPoint(120, 24));
    QVERIFY(!m_view->toolbarShown());
}

void TestOverlayWindow::buttonsSendCommandsAndStepTheStore()
{
    QVERIFY(openOverlay());
    play(3);
    QTest::mouseMove(m_window, QPoint(100, 20));
    QTest::mouseMove(m_window, QPoint(101, 21));
    QTRY_VERIFY(m_view->toolbarShown());
    QTRY_VERIFY(m_window->height() > 60);
    // The nine buttons, right-aligned in one row under the box.
    QList<QQuickItem *> buttons;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->width() == 28 && item->height() == 28 && item->property("tip").isValid())
            buttons << item;
        for (QQuickItem *c : item->childItems())
            collect(c);
    };
    collect(m_window->contentItem());
    QCOMPARE(buttons.size(), 9);
    std::sort(buttons.begin(), buttons.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
    QVERIFY(buttons.last()->mapToScene({ 28, 0 }).x() <= m_window->width());
    QVERIFY(buttons.last()->mapToScene({ 28, 0 }).x() >= m_window->width() - 4);
    auto click = [this](QQuickItem *button) {
        QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene({ 14, 14 }).toPoint());
    };
    QCOMPARE(buttons[0]->property("tip").toString(),
        m_root->settings()->tr()->t(u"overlay.lockWin"_s, { { u"keys"_s, u"Ctrl+Alt+Shift+L"_s } }));
    click(buttons[0]);
    QCOMPARE(commands(u"overlay_set_locked"_s).size(), 1);
    QVERIFY(commands(u"overlay_set_locked"_s).last()["locked"] == true);
    click(buttons[2]);
    QCOMPARE(m_view->fontSize(), 32);
    click(buttons[1]);
    click(buttons[1]);
    QCOMPARE(m_view->fontSize(), 28);
    click(buttons[3]);
    QCOMPARE(m_view->alpha(), 40);
    click(buttons[4]);
    click(buttons[4]);
    QCOMPARE(m_view->alpha(), 70);
    const QString tip = buttons[5]->property("tip").toString();
    click(buttons[5]);
    QVERIFY(m_view->themeBacking());
    QVERIFY(buttons[5]->property("tip").toString() != tip);
    QVERIFY(buttons[6]->property("on").toBool());
    click(buttons[6]);
    QVERIFY(!buttons[6]->property("on").toBool());
    click(buttons[7]);
    QCOMPARE(commands(u"main_show"_s).size(), 1);
    click(buttons[8]);
    QVERIFY(commands(u"overlay_set_visible"_s).last()["visible"] == false);
    // Every step was written at once.
    QVERIFY(vell::OverlaySettingsStore(m_kv.get()).state() == m_view->settings()->state());
}

void TestOverlayWindow::settingsReloadRecolours()
{
    vell::OverlayLink link(m_bridge.get(), m_main->settings(), m_main->nowPlaying(), m_lyrics.get());
    QVERIFY(openOverlay());
    vell::OverlaySettings s = m_view->settings()->state();
    s.base = u"theme"_s;
    m_view->settings()->set(s);
    const QColor before = m_view->backing();
    m_main->settings()->set(u"theme"_s, u"milk"_s);
    // Recoloured through "vell:settings" and a reload of the stored settings.
    QTRY_COMPARE(m_root->settings()->themeId(), u"milk"_s);
    QCOMPARE(m_view->backing().rgb(), QColor(u"#F5F5F7"_s).rgb());
    QVERIFY(m_view->backing() != before);
    QCOMPARE(m_view->shadowColor(), QColor(255, 255, 255, 204)); // a light theme
    m_main->settings()->set(u"fontSize"_s, 50);
    QTRY_COMPARE(m_root->settings()->fontSize(), 50);
    QCOMPARE(m_view->fontSize(), 30);

    // On black, the sung colour is the theme's colour for black.
    s.base = u"black"_s;
    m_view->settings()->set(s);
    QCOMPARE(m_view->sungColor(), QColor(u"#FF7C95"_s));
    QCOMPARE(m_view->textColor(), QColor(u"#F4F4F5"_s));
    QCOMPARE(m_view->shadowColor(), QColor(0, 0, 0, 179));
}

void TestOverlayWindow::linkMadeLaterSendsTheSettings()
{
    // The language chosen before the main window made its link (on the sign-in screen).
    QVERIFY(openOverlay());
    m_main->settings()->set(u"uiLang"_s, u"ja"_s);
    QCOMPARE(m_root->settings()->uiLang(), u"en"_s);
    vell::OverlayLink link(m_bridge.get(), m_main->settings(), m_main->nowPlaying(), m_lyrics.get());
    QTRY_COMPARE(m_root->settings()->uiLang(), u"ja"_s);
    QCOMPARE(m_view->lockTooltip(),
        m_root->settings()->tr()->t(u"overlay.lockWin"_s, { { u"keys"_s, u"Ctrl+Alt+Shift+L"_s } }));
    QVERIFY(m_view->lockTooltip().contains(u"ロック"_s));
}

void TestOverlayWindow::toolbarStaysUnderThePointer()
{
    QVERIFY(openOverlay());
    play(2);
    sendLines(vell::parseJson(std::string_view(R"([
        {"start": 1, "end": 4, "text": "君の声", "segs": [{"text": "君の声", "a": 1, "b": 4}], "tr": "Your voice"},
        {"start": 4, "end": 8, "text": "遠くまで", "segs": [{"text": "遠くまで", "a": 4, "b": 8}]}])")));
    QTRY_COMPARE(m_view->currentIndex(), 0);
    QTest::mouseMove(m_window, QPoint(100, 20));
    QTest::mouseMove(m_window, QPoint(110, 22));
    QTRY_VERIFY(m_view->toolbarShown());
    QQuickItem *box = child("lyricBox");
    QQuickItem *bar = child("toolbar");
    QTRY_COMPARE(bar->y(), box->height() + 6);
    const QPoint onBar = bar->mapToScene({ 20, 17 }).toPoint();
    QTest::mouseMove(m_window, onBar);
    QTRY_VERIFY(m_view->toolbar().held());
    QTRY_COMPARE(bar->opacity(), 1.0); // it has slid into place
    const QPointF placed = bar->mapToScene({});
    // Resting on the lock button brings its tip, drawn as the main window draws its tips.
    const auto tipText = [this]() -> QQuickItem * {
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (item->isVisible() && item->property("text").toString() == m_view->lockTooltip()
                && item->inherits("QQuickText"))
                return item;
            for (QQuickItem *c : item->childItems())
                if (QQuickItem *hit = find(c))
                    return hit;
            return nullptr;
        };
        return find(
            m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem());
    };
    QTRY_VERIFY(tipText());
    QCOMPARE(tipText()->property("color").value<QColor>(), QColor(u"#f4f4f5"_s));
    QCOMPARE(tipText()->property("font").value<QFont>().pixelSize(), 12);

    // The box grows and shrinks under the held toolbar; the toolbar stays, the window holds it.
    for (auto step : { &vell::OverlayView::toggleTranslation, &vell::OverlayView::toggleTranslation,
             &vell::OverlayView::bigger, &vell::OverlayView::smaller }) {
        const qreal before = box->height();
        (m_view->*step)();
        QTRY_VERIFY(box->height() != before);
        QCOMPARE(bar->mapToScene({}), placed);
        QTRY_COMPARE(m_window->height(), int(std::ceil(std::max(box->height(), bar->y() + bar->height()))));
    }
    // Left for the box, it goes back under the box.
    QTest::mouseMove(m_window, QPoint(110, 10));
    QTRY_COMPARE(bar->y(), box->height() + 6);
    QTRY_COMPARE(m_window->height(), int(std::ceil(bar->y() + bar->height())));
}

void TestOverlayWindow::onlyARealDragMovesTheWindow()
{
    QVERIFY(openOverlay());
    play(3);
    m_window->setPosition(200, 300);
    QTRY_COMPARE(m_window->position(), QPoint(200, 300));
    const QPoint at(100, 20);
    // A click, and a press that wanders less than a drag's distance, leave the window in place.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
    QTest::mousePress(m_window, Qt::LeftButton, {}, at);
    QTest::mouseMove(m_window, at + QPoint(2, 1));
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, at + QPoint(2, 1));
    QTest::mouseMove(m_window, at + QPoint(60, 30));
    QCOMPARE(m_window->position(), QPoint(200, 300));
    // A real drag carries it (by hand here: this platform has no window manager to ask).
    QTest::mousePress(m_window, Qt::LeftButton, {}, at);
    QTest::mouseMove(m_window, at + QPoint(40, 10));
    QTRY_COMPARE(m_window->position(), QPoint(240, 310));
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
    QTest::mouseMove(m_window, at + QPoint(20, 20));
    QCOMPARE(m_window->position(), QPoint(240, 310));
}

void TestOverlayWindow::storedLookAppliesAtStart()
{
    m_kv->set(u"vell.overlay"_s,
        uR"({"state":{"alpha":70,"fontSize":40,"base":"theme","outline":true,"showTr":true,"showNext":true},"version":1})"_s);
    m_main->settings()->set(u"theme"_s, u"milk"_s);
    QVERIFY(openOverlay());
    QColor expected(u"#F5F5F7"_s);
    expected.setAlphaF(0.7);
    QCOMPARE(child("lyricBox")->property("color").value<QColor>(), expected);
    QCOMPARE(child("note")->property("color").value<QColor>(), QColor(u"#5F5F69"_s));
}

void TestOverlayWindow::previewSingsTheDemoAtTheBottom()
{
    vell::PreviewBridge preview(vell::Deployment::production(), u"overlay"_s);
    m_root = std::make_unique<vell::Interface>(&preview, m_kv.get(), true);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    m_window->resize(1000, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_view = m_window->findChild<vell::OverlayView *>();
    QVERIFY(m_view && m_view->preview());
    // No main window to mirror: the demo plays and its lyrics are found here.
    QTRY_COMPARE(m_view->content(), u"lines"_s);
    QCOMPARE(m_window->height(), 600);
    const QRectF box = child("lyricBox")->mapRectToScene(QRectF(QPointF(), child("lyricBox")->size()));
    QCOMPARE(box.left(), 100.0);
    QCOMPARE(box.right(), 900.0);
    // The test's pointer may rest over the page, and then the toolbar is below the box.
    QCOMPARE(box.bottom(), 600.0 - 60 - (m_view->toolbarShown() ? 34 + 6 : 0));
    m_window->close();
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
}

void TestOverlayWindow::rememberedPositionComesBackOnScreen()
{
    m_kv->set(u"vell.overlay.pos"_s, uR"({"x":40,"y":30})"_s);
    QVERIFY(openOverlay());
    QTRY_COMPARE(m_window->position(), QPoint(40, 30));
    m_window->setPosition(QPoint(60, 70));
    QTRY_COMPARE(vell::overlaypos::parse(*m_kv->get(u"vell.overlay.pos"_s)), std::optional(QPoint(60, 70)));
    cleanup();

    // Far off every screen: brought back onto the nearest one, and kept there.
    m_kv->set(u"vell.overlay.pos"_s, uR"({"x":-5000,"y":40})"_s);
    QVERIFY(openOverlay());
    QTRY_COMPARE(m_window->position().x(), m_window->screen()->geometry().left());
    QTRY_COMPARE(
        vell::overlaypos::parse(*m_kv->get(u"vell.overlay.pos"_s))->x(), m_window->screen()->geometry().left());
    cleanup();

    m_kv->set(u"vell.overlay.pos"_s, u"nowhere"_s);
    QVERIFY(openOverlay());
    m_window->setPosition(QPoint(5, 6));
    QTRY_VERIFY(m_kv->get(u"vell.overlay.pos"_s) != u"nowhere"_s);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    TestOverlayWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_overlaywindow.moc"
