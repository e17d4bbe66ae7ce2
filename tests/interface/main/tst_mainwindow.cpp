// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"
#include "interface/assets/fonts.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyricview/lyricline.h"
#include "interface/main/bottombarmodel.h"
#include "interface/main/mainview.h"
#include "interface/main/topbarmodel.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/playback/playbackclock.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/fakebridge.h"
#include "support/quickitems.h"

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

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
    void chipNamesThePlayer();
    void labelsFollowTheLanguageAndTheTrack();
    void failedSongLoadsAgainWhenItComesBack();
    void plainViewLinesAreOneLineHeightApart();
    void progressIsASliderWithARange();
    void clockMovesOnEveryScreen();
    void onlyLinesNearTheStageExist();
    void demoShowsItsSampleAnalysis();
    void overlayButtonFollowsTheBackend();
    void latinInCjkTextTakesTheCjkWeights_data();
    void latinInCjkTextTakesTheCjkWeights();

private:
    QList<QQuickItem *> lineItems() const;
    void play(double position, bool playing = false);
    QList<Json> commands(const QString &name) const;
    QQuickItem *item(const QString &name) const;
    // The bottom bar's view model (made with the frame).
    vell::BottomBarModel *bottomBar() const;
    void report(std::optional<vell::PlayingTrack> track);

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
    vell::test::seedCachedMember(*m_bridge, *m_kv);
    m_root = std::make_unique<vell::Interface>(m_bridge.get(), m_kv.get(), false);
    m_root->settings()->set(u"uiLang"_s, u"en"_s);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    QVERIFY(vell::test::showAtSize(m_window, QSize(1100, 720)));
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

QList<QQuickItem *> TestMainWindow::lineItems() const
{
    return vell::test::lyricLineItems(m_window->contentItem());
}

QList<Json> TestMainWindow::commands(const QString &name) const
{
    return m_bridge->callsTo(name);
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
    QCOMPARE(bottomBar()->offsetText(), u"-0.25s"_s);
    QTest::keyClick(m_window, Qt::Key_BracketRight);
    QTest::keyClick(m_window, Qt::Key_BracketRight);
    QCOMPARE(bottomBar()->offsetText(), u"+0.25s"_s);

    m_view->addPanel(u"display"_s);
    m_view->togglePanel(u"display"_s);
    QCOMPARE(m_view->panel(), u"display"_s);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_view->panel(), QString());
}

void TestMainWindow::clickOnLineSeeks()
{
    play(0.5);
    m_view->lyrics()->importLrc(m_track, u"[00:00.20]first line\n[00:10.00]second line\n[00:20.00]third\n"_s);
    QTRY_COMPARE(m_view->stage()->screen(), u"synced"_s);
    m_root->settings()->setOffset(m_root->nowPlaying()->songKey(), 1.0);

    QList<QQuickItem *> lines = lineItems();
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

void TestMainWindow::clockMovesOnEveryScreen()
{
    // No lyrics (loading, then not found): no lines fill, no frame loop runs, yet the time and the bar
    // follow the song.
    play(3.2, true);
    QVERIFY(m_view->stage()->screen() != u"synced"_s);
    QVERIFY(!m_view->stage()->driver()->filling());
    QCOMPARE(bottomBar()->elapsedText(), u"0:03"_s);
    const double progress = bottomBar()->progress();
    QTRY_COMPARE_WITH_TIMEOUT(bottomBar()->elapsedText(), u"0:04"_s, 1500);
    QVERIFY(bottomBar()->progress() > progress);
    QTRY_COMPARE_WITH_TIMEOUT(bottomBar()->elapsedText(), u"0:05"_s, 1500);
}

void TestMainWindow::onlyLinesNearTheStageExist()
{
    // 300 lines, 4 s apart; the song at the 150th.
    QString lrc;
    for (int i = 0; i < 300; ++i)
        lrc += u"[%1:%2.00]line number %3\n"_s.arg(i * 4 / 60, 2, 10, QChar(u'0'))
                   .arg(i * 4 % 60, 2, 10, QChar(u'0'))
                   .arg(i);
    m_track.duration = 1300;
    play(600.5, true);
    m_view->lyrics()->importLrc(m_track, lrc);
    QTRY_COMPARE(m_view->stage()->screen(), u"synced"_s);
    QTRY_COMPARE(m_view->stage()->currentIndex(), 150);
    const QList<QQuickItem *> lines = lineItems();
    QVERIFY2(lines.size() > 3 && lines.size() < 40, qPrintable(QString::number(lines.size())));
    // The current line exists and its middle sits at 42 % of the stage.
    QQuickItem *current = nullptr;
    for (QQuickItem *line : lines)
        if (line->property("fill").toInt() == 1)
            current = line;
    QVERIFY(current);
    QTest::qWait(700); // the glide
    QVERIFY(current->isVisible());
    // Between lines nothing fills and the driver sleeps until the next one.
    play(602.5, true);
    m_view->stage()->tick();
    QVERIFY(!m_view->stage()->driver()->filling());
    QVERIFY(m_view->stage()->driver()->sleeping());
    QTRY_COMPARE_WITH_TIMEOUT(m_view->stage()->currentIndex(), 151, 2500);
}

void TestMainWindow::importRefusesTextWithoutTimes()
{
    play(3);
    m_view->importer()->importText("just words\n[00:01.00] in the middle is no tag at the start? yes it is\n");
    QCOMPARE(m_view->notices()->kind(), u"success"_s);
    m_view->importer()->importText("plain words only\nand a tag [00:01.00] in the middle\n");
    QCOMPARE(m_view->notices()->kind(), u"error"_s);
    QCOMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.notLrc"_s));
    m_view->importer()->importText("\xEF\xBB\xBF[00:01.00]after a byte-order mark\n");
    QCOMPARE(m_view->notices()->kind(), u"success"_s);
    QCOMPARE(m_view->lyrics()->state().result->origin, u"import"_s);
    m_view->importer()->importText(QByteArray("[00:01.00]\x01\x02\x80\x81\xfe\x03\x04", 17));
    QCOMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.unknownEncoding"_s));
    m_view->importer()->importText(QByteArray(2 << 20, ' ').prepend("[00:01.00]x\n"));
    QCOMPARE(m_view->notices()->kind(), u"error"_s);
    QCOMPARE(m_view->notices()->msg(), m_root->settings()->tr()->t(u"import.tooLarge"_s));
    QCOMPARE(m_view->lyrics()->state().result->body, u"\uFEFF[00:01.00]after a byte-order mark\n"_s.mid(1));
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

void TestMainWindow::chipNamesThePlayer()
{
#ifdef Q_OS_LINUX
    // Nothing plays: the idle screen speaks of any music player.
    QCOMPARE(m_view->stage()->messageTitle(), u"Play a song in your music player"_s);
#endif
    m_track.source = u"music"_s;
    m_track.player = u"Rhythmbox"_s;
    play(3);
    vell::TopBarModel *bar = m_window->findChild<vell::TopBarModel *>();
    QVERIFY(bar);
    QCOMPARE(bar->sourceLabel(), u"Rhythmbox"_s);
    m_track.player.clear();
    play(4);
    QCOMPARE(bar->sourceLabel(), u"Apple Music"_s);
    m_track.source = u"spotify"_s;
    m_track.player = u"Spotify"_s;
    play(5);
    QCOMPARE(bar->sourceLabel(), u"Spotify"_s);
}

vell::BottomBarModel *TestMainWindow::bottomBar() const
{
    auto *bar = m_window->findChild<vell::BottomBarModel *>();
    Q_ASSERT(bar);
    return bar;
}

QQuickItem *TestMainWindow::item(const QString &name) const
{
    return vell::test::findItem(m_window->contentItem(), name);
}

void TestMainWindow::report(std::optional<vell::PlayingTrack> track)
{
    vell::NowPlaying r;
    r.track = std::move(track);
    m_root->nowPlaying()->apply(r, m_root->clock()->now());
}

// What the bars show is read through the QML bindings, which only move when told to.
void TestMainWindow::labelsFollowTheLanguageAndTheTrack()
{
    report(std::nullopt);
    QQuickItem *chip = nullptr;
    QTRY_VERIFY((chip = item(u"sourceChip"_s)));
    QCOMPARE(chip->property("text").toString(), u"Nothing playing"_s);
    m_root->settings()->set(u"uiLang"_s, u"ja"_s);
    QCOMPARE(chip->property("text").toString(), m_root->settings()->tr()->t(u"top.nothingPlaying"_s));
    QVERIFY(chip->property("text").toString() != u"Nothing playing"_s);

    play(3);
    m_view->lyrics()->importLrc(m_track, u"[00:01.00]one\n"_s);
    QQuickItem *origin = item(u"originLabel"_s);
    QVERIFY(origin);
    QTRY_VERIFY(origin->isVisible());
    QCOMPARE(origin->property("text").toString(), m_root->settings()->tr()->t(u"origin.import"_s));
    m_root->settings()->set(u"uiLang"_s, u"es"_s);
    QCOMPARE(origin->property("text").toString(), m_root->settings()->tr()->t(u"origin.import"_s));

    // The player stops: no origin is left behind.
    report(std::nullopt);
    QTRY_VERIFY(!origin->isVisible());
    QCOMPARE(origin->property("text").toString(), QString());
}

void TestMainWindow::failedSongLoadsAgainWhenItComesBack()
{
    play(3);
    QTRY_COMPARE(m_view->stage()->screen(), u"error"_s);
    const qsizetype asked = m_bridge->fetched.size();
    QVERIFY(asked > 0);
    report(std::nullopt);
    QTRY_COMPARE(m_view->stage()->screen(), u"idle"_s);
    play(5);
    QTRY_VERIFY(m_bridge->fetched.size() > asked);
    QTRY_COMPARE(m_view->stage()->screen(), u"error"_s);
}

void TestMainWindow::plainViewLinesAreOneLineHeightApart()
{
    play(3);
    vell::LyricsDoc doc = vell::LyricsDoc::plain(u"one\ntwo\n\nfour"_s, 9);
    Json map = Json::object();
    Json entry = Json::object();
    entry["r"] = doc.toJson();
    entry["at"] = 1;
    m_track.trackId = u"plain"_s;
    m_track.title = u"Words"_s;
    map[vell::toStd(vell::songKey(m_track))] = entry;
    m_kv->set(u"vell.lyrics.v1"_s, vell::dumpJsonQ(map));
    play(3);
    QTRY_COMPARE(m_view->stage()->screen(), u"plain"_s);
    QQuickItem *text = nullptr;
    QTRY_VERIFY((text = item(u"plainText"_s)));
    QTRY_COMPARE(text->property("lineCount").toInt(), 4);
    // 0.7 × 34 px at line height 1.7: 40.46 px a line, blank lines included.
    QVERIFY(qAbs(text->height() / 4 - 0.7 * 34 * 1.7) < 0.5);

    // A click in the selectable text leaves the keys to the player.
    const QPointF centre = text->mapToScene(QPointF(text->width() / 2, 10));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    const qsizetype before = commands(u"player_command"_s).size();
    QTest::keyClick(m_window, Qt::Key_Right);
    QCOMPARE(commands(u"player_command"_s).size(), before + 1);
    QVERIFY(commands(u"player_command"_s).last()["action"] == "seek");
}

void TestMainWindow::progressIsASliderWithARange()
{
    play(42.7);
    QQuickItem *progress = nullptr;
    QTRY_VERIFY((progress = item(u"progress"_s)));
    QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(progress);
    QVERIFY(slider);
    QCOMPARE(slider->role(), QAccessible::Slider);
    QCOMPARE(slider->text(QAccessible::Name), m_root->settings()->tr()->t(u"player.progress"_s));
    QVERIFY(slider->valueInterface());
    QCOMPARE(slider->valueInterface()->minimumValue().toDouble(), 0.0);
    QCOMPARE(slider->valueInterface()->maximumValue().toDouble(), 200.0);
    QCOMPARE(slider->valueInterface()->currentValue().toDouble(), 42.0);
}

// The demo in ja with gloss zh-TW shows its sample analysis without any request: readings over the
// Han characters, marks, the analysis's translation; the driver fills the tokens.
void TestMainWindow::demoShowsItsSampleAnalysis()
{
    m_root->settings()->set(u"gloss"_s, u"zh-TW"_s);
    m_track.source = vell::demosong::source.toString();
    m_track.title = vell::demosong::title.toString();
    m_track.artist = vell::demosong::artist.toString();
    m_track.duration = vell::demosong::duration;
    m_track.trackId = vell::demosong::trackId.toString();
    Json sent;
    connect(m_bridge.get(), &vell::test::FakeBridge::fired, this, [&sent](const QString &event, const Json &payload) {
        if (event == u"vell:lines"_s)
            sent = payload;
    });
    play(11.5);
    QTRY_COMPARE(m_view->stage()->lines().size(), 8);
    const auto secondLine = [this] { return m_view->stage()->lines()[1].toMap(); };
    QCOMPARE(secondLine().value(u"text"_s).toString(), u"ねむい目こすって 湯気をかぞえる"_s);
    QCOMPARE(secondLine().value(u"tr"_s).toString(), u"揉著惺忪的睡眼，數著升起的熱氣"_s);
    QCOMPARE(secondLine().value(u"spans"_s).toList().size(), 1);
    QCOMPARE(m_view->stage()->driver()->currentIndex(), 1);
    QCOMPARE(m_view->stage()->driver()->progress().size(), size_t(7)); // one per token
    // The overlay gets the same lines.
    QTRY_VERIFY(sent["lines"].is_array() && sent["lines"].size() == 8 && sent["lines"][1].contains("spans"));
    QCOMPARE(sent["lines"][1]["segs"][4]["parts"][0]["ruby"].get<std::string>(), "ゆげ");

    vell::LyricLine *item = nullptr;
    QTRY_VERIFY((item = [this]() -> vell::LyricLine * {
        for (QQuickItem *line : lineItems())
            if (auto *l = qobject_cast<vell::LyricLine *>(line); l && l->segmentList().size() == 7)
                return l;
        return nullptr;
    }()));
    const vell::LyricSegment &yuge = item->segmentList()[4];
    QCOMPARE(yuge.text, u"湯気"_s);
    QCOMPARE(yuge.parts, (QList<vell::LyricPart> { { u"湯気"_s, u"ゆげ"_s, 0, 1 } }));
    QCOMPARE(item->segmentList()[3].parts.size(), 0); // the blank is plain
    QCOMPARE(item->spanList(), (QList<vell::LyricSpan> { { 2, 2, u"g"_s } }));
    QVERIFY(item->rubyVisible());
    QVERIFY(item->marksVisible());

    m_root->settings()->set(u"ruby"_s, false);
    m_root->settings()->set(u"marks"_s, false);
    QTRY_VERIFY(!item->rubyVisible());
    QVERIFY(!item->marksVisible());

    // Off, or in another gloss, the lines are the song's own.
    for (const auto &[field, value] : { std::pair { u"analysisOn"_s, QVariant(false) },
             std::pair { u"analysisOn"_s, QVariant(true) }, std::pair { u"gloss"_s, QVariant(u"en"_s) } }) {
        m_root->settings()->set(field, value);
        const bool analysed = m_root->settings()->analysisOn() && m_root->settings()->gloss() == u"zh-TW"_s;
        QTRY_COMPARE(secondLine().contains(u"spans"_s), analysed);
        QCOMPARE(secondLine().value(u"text"_s).toString(), u"ねむい目こすって 湯気をかぞえる"_s);
        QCOMPARE(secondLine().value(u"segs"_s).toList().size(), analysed ? 7 : 15);
        QCOMPARE(m_view->stage()->driver()->progress().size(), size_t(analysed ? 7 : 15));
        QTRY_COMPARE(sent["lines"][1].contains("spans"), analysed);
    }
}

// The button asks for the opposite of what the backend last reported, and lights while it is shown.
void TestMainWindow::overlayButtonFollowsTheBackend()
{
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = item(u"overlayButton"_s)));
    QTRY_VERIFY(button->isVisible() && button->width() > 0);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    const auto asked = [this] { return commands(u"overlay_set_visible"_s); };
    QVERIFY(!button->property("on").toBool());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(asked().size(), 1);
    QVERIFY(asked().last()["visible"] == true);

    Json status = Json::object();
    status["visible"] = true;
    m_bridge->emitAll(u"vell:overlay"_s, status);
    QVERIFY(button->property("on").toBool());
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(asked().size(), 2);
    QVERIFY(asked().last()["visible"] == false);

    // A status without a usable value changes nothing.
    m_bridge->emitAll(u"vell:overlay"_s, Json::parse(R"({"visible":"no"})"));
    QVERIFY(button->property("on").toBool());
    status["visible"] = false;
    m_bridge->emitAll(u"vell:overlay"_s, status);
    QVERIFY(!button->property("on").toBool());
}

void TestMainWindow::latinInCjkTextTakesTheCjkWeights_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("first"); // the face that draws Latin words
    QTest::addRow("zh-TW") << u"zh-TW"_s << u"Noto Sans CJK TC"_s;
    QTest::addRow("zh-CN") << u"zh-CN"_s << u"Noto Sans CJK SC"_s;
    QTest::addRow("ja") << u"ja"_s << u"Noto Sans CJK JP"_s;
    QTest::addRow("ko") << u"ko"_s << u"Noto Sans CJK KR"_s;
    QTest::addRow("en") << u"en"_s << u"Geist"_s;
    QTest::addRow("vi") << u"vi"_s << u"Geist"_s;
}

void TestMainWindow::latinInCjkTextTakesTheCjkWeights()
{
    QFETCH(QString, lang);
    QFETCH(QString, first);
    if (!QFontDatabase::hasFamily(u"Noto Sans CJK TC"_s))
        QSKIP("Noto Sans CJK is not installed");
    m_root->settings()->set(u"uiLang"_s, lang);
    const QStringList faces = QFont::substitutes(m_view->uiFamily());
    QVERIFY2(
        !faces.isEmpty() && faces.first().compare(first, Qt::CaseInsensitive) == 0, qPrintable(faces.join(u", "_s)));
    // The CJK face has 400 and 700 only: at 500 a Latin word and a CJK glyph come out alike.
    QFont medium(m_view->uiFamily());
    medium.setPixelSize(14);
    medium.setWeight(QFont::Medium);
    QCOMPARE(QFontInfo(medium).family(), first);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    // The program's faces from the start, as the program has them.
    vell::registerFonts();
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
