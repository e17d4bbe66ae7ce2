// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/displaypanelmodel.h"
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "support/fakebridge.h"
#include "support/quickitems.h"

#include <QApplication>
#include <QFont>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::Json;

namespace {

// The text is all hiragana, which is what the checks for detected "ja" and "Auto-detect
// (Japanese)" build on. The three timed lines also give the window tests a second line to click.
const QString japaneseLrc
    = u"[00:00.50]きみのこえが きこえる\n[00:05.00]よるの まちに ひかる\n[00:09.00]ちいさな ほしを\n"_s;

// Flattens the model's rows to their ids in display order, so one comparison checks order,
// completeness and duplicates together.
QStringList rowIds(const vell::DisplayPanelModel &model)
{
    QStringList ids;
    for (const QVariant &row : model.rows())
        ids << row.toMap().value(u"id"_s).toString();
    return ids;
}

// An unknown id gives an empty map, whose values read as false or empty. A negated check on the
// result therefore means something only once rowIds has shown that the row is there.
QVariantMap row(const vell::DisplayPanelModel &model, const QString &id)
{
    for (const QVariant &r : model.rows())
        if (r.toMap().value(u"id"_s) == id)
            return r.toMap();
    return {};
}

} // namespace

// The display panel: its model headless, then the panel in the real main window.
class TestDisplayPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init and cleanup around every test function, and around each data row of a
    // data-driven one, so each run gets its own store object, bridge and interface.
    void init();
    void cleanup();

    void customThemeLineFollowsTheBackground();
    void songLanguageOnlyWithASong();
    void rowsMoveAndShow();
    void valuesStayInTheirBounds();

    void panelOpensFromTheButtonAndClosesOutside();
    void languageSwitchRedrawsThePanel();
    void opacityOfAnOpaqueFrameSaysSo();
    void sizeSliderReachesTheStage();
    void customColourFromTheChooser();
    void keysComeBackAfterTheColourChooser_data();
    void keysComeBackAfterTheColourChooser();

private:
    void play(const QString &title = u"Paper Moon"_s);
    void openWindow();
    QQuickItem *find(const QString &objectName) const;
    void click(QQuickItem *item);
    QList<Json> commands(const QString &name) const;

    // Lives as long as the test object, so the database files of all the test functions sit side
    // by side in it until the program ends.
    QTemporaryDir m_dir;
    // The interface holds raw pointers to the store and the bridge. Both are declared before it
    // and so are destroyed after it.
    std::unique_ptr<vell::KeyValueStore> m_kv;
    std::unique_ptr<vell::test::FakeBridge> m_bridge;
    std::unique_ptr<vell::Interface> m_root;
    std::unique_ptr<vell::MainView> m_headlessView;
    std::unique_ptr<QQmlEngine> m_engine;
    // Owned by the test: openWindow fills it and cleanup deletes it. It is null in the headless
    // tests, so find and click may be used only after openWindow.
    QQuickWindow *m_window = nullptr;
    // Not owned. It points to the headless view after init and to the window's own view after
    // openWindow, so the tests can use it the same way in both cases.
    vell::MainView *m_view = nullptr;
    // One model serves all the headless tests and outlives every view, so it must be detached
    // before its view is destroyed. The window tests use the model inside the panel instead.
    vell::DisplayPanelModel m_model;
    // Kept as a member because importLrc must be given the same track that play reported;
    // otherwise the lyrics would belong to another song.
    vell::PlayingTrack m_track;
};

void TestDisplayPanel::init()
{
    // The file is named after the test function without its data tag. Different functions thus
    // never share settings, while the rows of a data-driven test reopen the same file and find
    // what earlier rows stored.
    m_kv = std::make_unique<vell::KeyValueStore>(
        m_dir.filePath(u"%1.sqlite3"_s.arg(QString::fromLatin1(QTest::currentTestFunction()))));
    m_bridge = std::make_unique<vell::test::FakeBridge>();
    // The member is seeded before the interface is constructed, so it is already in place when the
    // interface starts to read from the bridge and the store.
    vell::test::seedCachedMember(*m_bridge, *m_kv);
    // A Japanese system: the user picks English afterwards.
    m_root = std::make_unique<vell::Interface>(m_bridge.get(), m_kv.get(), false);
    // Fixes the language for every test, so the English texts expected below don't depend on the
    // system's language.
    m_root->settings()->set(u"uiLang"_s, u"en"_s);
    // Headless: the view model without any QML, wired as the frame wires it.
    m_headlessView = std::make_unique<vell::MainView>();
    m_headlessView->setRoot(m_root.get());
    // The QML engine makes this call for objects it creates. Here there is no engine, so it is
    // made by hand once the root is set.
    m_headlessView->componentComplete();
    m_view = m_headlessView.get();
    m_model.setView(m_view);
    // Title and track id stay empty here; play fills them in.
    m_track = {};
    m_track.source = u"spotify"_s;
    m_track.artist = u"Aki"_s;
    m_track.duration = 200;
}

// Takes things down from the users to what they use: the model lets go of its view, the window
// goes before the engine that runs its QML, and the interface goes last. After a headless test the
// window and engine are null, which delete and reset accept.
void TestDisplayPanel::cleanup()
{
    m_model.setView(nullptr);
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_headlessView.reset();
    m_root.reset();
}

// Replaces the headless view with the one in the real window. The model is detached first because
// it still points to the headless view, and m_view is invalid from the reset until findChild sets
// it again.
void TestDisplayPanel::openWindow()
{
    m_model.setView(nullptr);
    m_headlessView.reset();
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    // The tests depend on this size: click demands that its target lies inside the window, and the
    // panel has to be too tall to fit so that it scrolls.
    QVERIFY(vell::test::showAtSize(m_window, QSize(1100, 720)));
    m_view = m_window->findChild<vell::MainView *>();
    QVERIFY(m_view);
}

// The title doubles as the track id, so another title means another track. The report goes
// straight into the store with the interface's own clock, without passing through the bridge.
void TestDisplayPanel::play(const QString &title)
{
    m_track.title = title;
    m_track.trackId = title;
    m_track.position = 1;
    vell::NowPlaying report;
    report.track = m_track;
    m_root->nowPlaying()->apply(report, m_root->clock()->now());
}

// Depth-first search that returns the first item with this name, or null. Hidden items are found
// too, so a test for something hidden checks isVisible, and a test for something unloaded checks
// for null.
QQuickItem *TestDisplayPanel::find(const QString &objectName) const
{
    // By the visual tree: a loaded panel's items are not all QObject children of the window.
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = walk(child))
                return found;
        return nullptr;
    };
    return walk(m_window->contentItem());
}

// Clicks the centre of the item. Null is accepted as an argument and reported as a failure, so the
// result of find can be passed in directly.
void TestDisplayPanel::click(QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // A click beside the window would be lost and the test fail later, far from the cause.
    QVERIFY2(QRectF(QPointF(), m_window->size()).contains(centre),
        qPrintable(u"%1 at %2, %3 lies outside the window"_s.arg(item->objectName()).arg(centre.x()).arg(centre.y())));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// Sorts by the position on screen, because the order in the item tree need not be the order of
// display. Index 0 is then the top line and index 1 the one below it.
static QList<QQuickItem *> lyricLines(QQuickItem *root)
{
    QList<QQuickItem *> lines = vell::test::lyricLineItems(root);
    std::sort(lines.begin(), lines.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({ 0, 0 }).y() < b->mapToScene({ 0, 0 }).y();
    });
    return lines;
}

// Returns every call of that name recorded so far. Tests take the count before an action and
// compare it afterwards, so calls from earlier steps don't matter.
QList<Json> TestDisplayPanel::commands(const QString &name) const
{
    return m_bridge->callsTo(name);
}

void TestDisplayPanel::customThemeLineFollowsTheBackground()
{
    QCOMPARE(m_model.themeLine(), u"Strawberry (dark)"_s);
    QVERIFY(!m_model.customTheme());

    // The line says dark because it is derived from the background colour, and the custom
    // background is still the dark default.
    m_model.setTheme(u"custom"_s);
    QVERIFY(m_model.customTheme());
    QCOMPARE(m_model.themeLine(), u"Custom (dark)"_s);
    QCOMPARE(m_model.customColors().size(), 3);

    // A white background turns the line to light; only that one colour changes.
    m_model.setCustomColor(u"bg"_s, QColor(Qt::white));
    QCOMPARE(m_model.themeLine(), u"Custom (light)"_s);
    const vell::CustomColors custom = m_root->settings()->state().custom;
    QCOMPARE(custom.bg, u"#ffffff"_s);
    // These two keep the upper case of their defaults, while a colour that has been set is stored
    // in lower case as "#ffffff". The case shows that they were not rewritten.
    QCOMPARE(custom.text, u"#F2F4F8"_s);
    QCOMPARE(custom.sung, u"#7FE0C2"_s);
    // The custom swatch shows the custom colours, and it is the selected one.
    const QVariantMap last = m_model.swatches().last().toMap();
    // The custom swatch is the last in the list, which is why the test takes the last one.
    QCOMPARE(last.value(u"id"_s).toString(), u"custom"_s);
    QCOMPARE(last.value(u"bg"_s).value<QColor>(), QColor(Qt::white));
    QVERIFY(last.value(u"selected"_s).toBool());

    // Written at once: a second store on the same storage reads it back.
    vell::SettingsStore reread(m_kv.get());
    QCOMPARE(reread.state().custom.bg, u"#ffffff"_s);
    QCOMPARE(reread.themeId(), u"custom"_s);

    // An unknown theme or colour field changes nothing.
    m_model.setTheme(u"cherry"_s);
    m_model.setCustomColor(u"accent"_s, QColor(Qt::red));
    QCOMPARE(m_root->settings()->themeId(), u"custom"_s);
    // Compares the whole set of colours with the copy taken earlier, so a write to any of its
    // fields would show.
    QCOMPARE(m_root->settings()->state().custom, custom);
}

void TestDisplayPanel::songLanguageOnlyWithASong()
{
    QVERIFY(!m_model.hasSong());
    QVERIFY(m_model.songLanguageChoices().isEmpty());
    m_model.setSongLang(u"ko"_s); // nowhere to keep it
    QVERIFY(m_root->settings()->state().langOverrides.isEmpty());
    // The other two choices are there without a song.
    QCOMPARE(m_model.uiLanguages().size(), 7);
    // The index counts from zero in the list of seven, so English is the third choice.
    QCOMPARE(m_model.uiLangIndex(), 2);

    QSignalSpy songSpy(&m_model, &vell::DisplayPanelModel::songChanged);
    play();
    // The song is reported first and then gets its lyrics. The language is detected from the text
    // of those lyrics, as the track itself carries none.
    m_view->lyrics()->importLrc(m_track, japaneseLrc);
    QVERIFY(m_model.hasSong());
    QVERIFY(!songSpy.isEmpty());
    QCOMPARE(m_view->lyrics()->state().detected, u"ja"_s);

    const QVariantList choices = m_model.songLanguageChoices();
    // "auto" takes the first place and moves the languages down by one: Korean is at index 2 and
    // Traditional Chinese at index 3.
    QCOMPARE(choices.size(), 15);
    QCOMPARE(choices.first().toMap().value(u"code"_s).toString(), u"auto"_s);
    QCOMPARE(choices.first().toMap().value(u"name"_s).toString(), u"Auto-detect (Japanese)"_s);
    QCOMPARE(choices.at(3).toMap().value(u"name"_s).toString(), u"Chinese (Traditional)"_s);
    QCOMPARE(m_model.songLangIndex(), 0);

    // Overrides are stored under the song's key, so the key is read while the song is playing and
    // used to look into the settings directly.
    const QString key = m_root->nowPlaying()->songKey();
    m_model.setSongLang(u"ko"_s);
    QCOMPARE(m_root->settings()->langOverrideFor(key), u"ko"_s);
    QCOMPARE(m_model.songLangIndex(), 2);
    m_model.setSongLang(u"auto"_s);
    // Choosing "auto" removes the entry instead of storing "auto" as a value, so a song without an
    // entry is one that is detected.
    QVERIFY(!m_root->settings()->state().langOverrides.contains(key));
    QCOMPARE(m_model.songLangIndex(), 0);

    // The names follow the interface language.
    m_model.setUiLang(u"ja"_s);
    // Only the start is compared, because the name goes on with the detected language in brackets.
    QVERIFY(m_model.songLanguageChoices().first().toMap().value(u"name"_s).toString().startsWith(u"自動"_s));

    // The track goes away: the choice goes with it.
    songSpy.clear();
    // An empty report stands for no track. The spy was cleared just before, so the signal found
    // below can only come from this step.
    m_root->nowPlaying()->apply(vell::NowPlaying {}, m_root->clock()->now());
    QVERIFY(!m_model.hasSong());
    QVERIFY(!songSpy.isEmpty());
}

void TestDisplayPanel::rowsMoveAndShow()
{
    QCOMPARE(rowIds(m_model), (QStringList { u"orig"_s, u"tr"_s, u"rom"_s }));
    QVERIFY(row(m_model, u"orig"_s).value(u"first"_s).toBool());
    QVERIFY(row(m_model, u"rom"_s).value(u"last"_s).toBool());
    QCOMPARE(row(m_model, u"rom"_s).value(u"name"_s).toString(), u"Romanization"_s);

    // Each call moves the row by one place: orig, tr, rom becomes orig, rom, tr and then rom,
    // orig, tr.
    m_model.moveRow(u"rom"_s, -1);
    m_model.moveRow(u"rom"_s, -1);
    QCOMPARE(rowIds(m_model), (QStringList { u"rom"_s, u"orig"_s, u"tr"_s }));
    QVERIFY(row(m_model, u"rom"_s).value(u"first"_s).toBool()); // its up button is disabled
    QVERIFY(!row(m_model, u"rom"_s).value(u"last"_s).toBool());
    // The row is already at the top, so a further move up leaves the order as it is and does not
    // wrap round to the end.
    m_model.moveRow(u"rom"_s, -1);
    QCOMPARE(rowIds(m_model), (QStringList { u"rom"_s, u"orig"_s, u"tr"_s }));

    m_model.setRowVisible(u"rom"_s, true);
    m_model.setRowVisible(u"tr"_s, false);
    // The stage gets only the visible rows, in the panel's order. The hidden "tr" is left out here
    // but keeps its place in the stored settings.
    QCOMPARE(m_view->stage()->rowOrder(), (QStringList { u"rom"_s, u"orig"_s }));
    const Json stored = vell::parseJson(m_kv->get(u"vell.settings"_s).value_or(QString()));
    // Stored as pairs of id and visibility, so a row that is hidden and shown again comes back in
    // its old position.
    QCOMPARE(QString::fromStdString(stored["state"]["rows"].dump()), uR"([["rom",true],["orig",true],["tr",false]])"_s);

    m_model.setRuby(false);
    m_model.setMarks(false);
    QVERIFY(!m_root->settings()->ruby());
    QVERIFY(!m_root->settings()->marks());
}

void TestDisplayPanel::valuesStayInTheirBounds()
{
    // One number goes to both setters, and each limits it to its own range: 18 to 56 for the font
    // size, 0 to 100 for the opacity. So 80 gives 56 and 80, 140 gives 56 and 100, and -5 gives 18
    // and 0.
    struct Case {
        int asked;
        int fontSize;
        int alpha;
    };
    for (const Case c :
        { Case { 56, 56, 56 }, Case { 80, 56, 80 }, Case { 140, 56, 100 }, Case { 3, 18, 3 }, Case { -5, 18, 0 } }) {
        m_model.setFontSize(c.asked);
        m_model.setAlpha(c.asked);
        QCOMPARE(m_root->settings()->fontSize(), c.fontSize);
        QCOMPARE(m_root->settings()->alpha(), c.alpha);
    }
    m_model.setAlign(u"left"_s);
    QCOMPARE(m_root->settings()->align(), u"left"_s);
    // Unlike a number, an unknown word has no nearest valid value, so it is ignored and the
    // earlier choice stays. The same holds for "fr" below.
    m_model.setAlign(u"right"_s);
    QCOMPARE(m_root->settings()->align(), u"left"_s);
    m_model.setGloss(u"ko"_s);
    QCOMPARE(m_root->settings()->gloss(), u"ko"_s);
    m_model.setGloss(u"fr"_s);
    m_model.setUiLang(u"fr"_s);
    QCOMPARE(m_root->settings()->gloss(), u"ko"_s);
    QCOMPARE(m_root->settings()->uiLang(), u"en"_s);
}

void TestDisplayPanel::panelOpensFromTheButtonAndClosesOutside()
{
    openWindow();
    play();
    m_view->lyrics()->importLrc(m_track, japaneseLrc);
    // The stage changes over while events are processed, so the test has to wait for it. The lyric
    // lines clicked later exist only on this screen.
    QTRY_COMPARE(m_view->stage()->screen(), u"synced"_s);

    click(find(u"displayButton"_s));
    // The panel's name changes at once with the click, but its items are loaded afterwards. That
    // is why the name is compared directly and the items are waited for.
    QCOMPARE(m_view->panel(), u"display"_s);
    QTRY_VERIFY(find(u"themeLine"_s));

    // A click inside the panel keeps it open; a swatch there sets the theme.
    click(find(u"swatch-milk"_s));
    QCOMPARE(m_root->settings()->themeId(), u"milk"_s);
    QCOMPARE(m_view->panel(), u"display"_s);

    // A click on the stage only closes the panel: the line under it is not sought.
    const qsizetype seeks = commands(u"player_command"_s).size();
    QTRY_VERIFY(lyricLines(m_window->contentItem()).size() >= 2);
    QTest::qWait(700); // the column glides into place
    QQuickItem *second = lyricLines(m_window->contentItem()).at(1);
    // The point is worked out once and used for both clicks, with the panel open and without it,
    // so only the panel can make the difference. It has to be taken after the column has come to
    // rest.
    const QPoint onLine = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, onLine);
    QCOMPARE(m_view->panel(), QString());
    QCOMPARE(commands(u"player_command"_s).size(), seeks);
    // The panel's items must be gone before the second click; until then a click could still be
    // taken as one that closes the panel.
    QTRY_VERIFY(!find(u"themeLine"_s));
    // Without the panel the same click seeks.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, onLine);
    QTRY_COMPARE(commands(u"player_command"_s).size(), seeks + 1);

    // The button toggles it; Escape closes it, with the focus inside the panel.
    click(find(u"displayButton"_s));
    QTRY_VERIFY(find(u"themeLine"_s));
    click(find(u"displayButton"_s));
    QCOMPARE(m_view->panel(), QString());
    click(find(u"displayButton"_s));
    QTRY_VERIFY(find(u"align-left"_s));
    // The alignment lies below the fold: scroll the panel to its end first, again until its layout
    // has settled (the song's language choice and wrapped hints can still grow it).
    QQuickItem *scroll = find(u"displayPanelScroll"_s);
    QQuickItem *alignLeft = find(u"align-left"_s);
    // Only when the content is taller than the view is there a positive distance to scroll.
    QTRY_VERIFY(scroll->property("contentHeight").toReal() > scroll->height());
    // The whole function runs again on each try, so it scrolls to the end of the current height
    // each time. It demands that the button lies fully inside the scrolled view, because click
    // itself only checks the window and would accept an item that is cut off.
    QTRY_VERIFY([&] {
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        const QRectF view = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
        return view.contains(alignLeft->mapRectToScene(QRectF(0, 0, alignLeft->width(), alignLeft->height())));
    }());
    click(alignLeft);
    QCOMPARE(m_root->settings()->align(), u"left"_s);
    // The keyboard starts on the first swatch and stays on its control when a value changes.
    QTRY_COMPARE(m_window->activeFocusItem()->objectName(), u"swatch-strawberry"_s);
    QTest::keyClick(m_window, Qt::Key_Tab);
    QCOMPARE(m_window->activeFocusItem()->objectName(), u"swatch-blueberry"_s);
    // Space is also the play/pause key of the window. An unchanged count shows that the focused
    // swatch used the key up and did not pass it on.
    const qsizetype playerCommands = commands(u"player_command"_s).size();
    QTest::keyClick(m_window, Qt::Key_Space);
    QCOMPARE(m_root->settings()->themeId(), u"blueberry"_s);
    QCOMPARE(commands(u"player_command"_s).size(), playerCommands); // Space pressed the swatch only
    QCOMPARE(m_window->activeFocusItem()->objectName(), u"swatch-blueberry"_s);
    QCOMPARE(m_view->panel(), u"display"_s);
    // Escape closes it with the focus inside.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_view->panel(), QString());

    // At most one panel: the avatar's panel replaces the display panel.
    m_view->togglePanel(u"display"_s);
    // Opening the second panel without closing the first must leave only the new name, since the
    // view keeps a single panel name.
    m_view->togglePanel(u"account"_s);
    QCOMPARE(m_view->panel(), u"account"_s);
}

void TestDisplayPanel::languageSwitchRedrawsThePanel()
{
    openWindow();
    m_view->togglePanel(u"display"_s);
    QTRY_VERIFY(find(u"themeLine"_s));
    QQuickItem *line = find(u"themeLine"_s);
    QCOMPARE(line->property("text").toString(), u"Strawberry (dark)"_s);
    // No track: no song-language choice, the two others stay.
    QVERIFY(!find(u"songLangChoice"_s)->isVisible());
    QVERIFY(find(u"uiLangChoice"_s)->isVisible());
    QVERIFY(find(u"glossChoice"_s)->isVisible());
    // In English the label stands above its selector.
    QQuickItem *choice = find(u"uiLangChoice"_s);
    QCOMPARE(choice->property("columns").toInt(), 1);

    // This is the panel's own model. The test's m_model has had no view since openWindow.
    auto *model = find(u"displayPanelRoot"_s)->findChild<vell::DisplayPanelModel *>();
    QVERIFY(model);
    model->setUiLang(u"ja"_s);
    // The item pointers found before the switch are used again on purpose: the texts and columns
    // have to change in place, without the panel being built anew.
    QCOMPARE(line->property("text").toString(), u"いちご（ダーク）"_s);
    QCOMPARE(choice->property("columns").toInt(), 2);
    // The label width depends on the language: 6.4 × 13 = 83.2 for Japanese, against 64 for
    // Traditional Chinese below.
    QCOMPARE(model->labelWidth(), 6.4 * 13);
    model->setUiLang(u"zh-TW"_s);
    QCOMPARE(line->property("text").toString(), u"草莓（深色）"_s);
    QCOMPARE(model->labelWidth(), 64.0);
}

void TestDisplayPanel::opacityOfAnOpaqueFrameSaysSo()
{
    openWindow();
    // This system is not a Mac: the frame is opaque, whatever the opacity says.
    QVERIFY(m_view->opaque());
    m_view->togglePanel(u"display"_s);
    QTRY_VERIFY(find(u"alphaSlider"_s));
    QQuickItem *slider = find(u"alphaSlider"_s);
    QVERIFY(!slider->isEnabled());
    QQuickItem *hint = find(u"alphaOpaqueHint"_s);
    QVERIFY(hint->isVisible());
    // Compared with the translation by its key first, so this check follows the English wording;
    // the Japanese text below is spelled out.
    QCOMPARE(hint->property("text").toString(), m_root->settings()->tr()->t(u"display.alphaOpaque"_s));
    m_root->settings()->set(u"uiLang"_s, u"ja"_s);
    QCOMPARE(hint->property("text").toString(),
        u"このシステムではウィンドウが常に不透明なので、ここで透明度を変えても効果はありません。"_s);
    // A drag over it changes nothing.
    const QPoint from = slider->mapToScene(QPointF(slider->width() * 0.9, slider->height() / 2)).toPoint();
    const QPoint to = slider->mapToScene(QPointF(slider->width() * 0.1, slider->height() / 2)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, {}, from);
    // Moves in five equal steps from 90 % to 10 % of the width, like a real drag. A slider that
    // reacted would end near the low end.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(m_window, from + (to - from) * i / 5);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, to);
    // 88 is the value from before the drag. The panel also stays open, so the press on the
    // disabled slider did not count as one outside the panel.
    QCOMPARE(m_root->settings()->alpha(), 88);
    QCOMPARE(m_view->panel(), u"display"_s);
}

void TestDisplayPanel::sizeSliderReachesTheStage()
{
    openWindow();
    play();
    m_view->lyrics()->importLrc(m_track, japaneseLrc);
    QTRY_COMPARE(m_view->stage()->screen(), u"synced"_s);
    // The lines are looked up afresh each time, as the stage may replace its items when the size
    // changes and an old pointer could then dangle.
    auto lineItems = [this] { return lyricLines(m_window->contentItem()); };
    QTRY_VERIFY(!lineItems().isEmpty());
    const qreal before = lineItems().first()->height();

    m_view->togglePanel(u"display"_s);
    QTRY_VERIFY(find(u"fontSizeSlider"_s));
    QQuickItem *slider = find(u"fontSizeSlider"_s);
    // Drag the handle past the right end.
    const QPoint from = slider->mapToScene(QPointF(slider->width() * 0.42, slider->height() / 2)).toPoint();
    // The drag ends 15 pixels beyond the slider, so the value must stop at its upper limit of 56
    // and not go past it.
    const QPoint to = slider->mapToScene(QPointF(slider->width() + 15, slider->height() / 2)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(m_window, from + (to - from) * i / 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, to);
    QCOMPARE(m_root->settings()->fontSize(), 56);
    QCOMPARE(m_view->stage()->fontSize(), 56);
    // The setting and the stage take the size at once, but the lines are laid out later, so their
    // height is waited for. It is compared with the height measured before the drag.
    QTRY_VERIFY(lineItems().first()->height() > before * 1.4);
    QCOMPARE(lineItems().first()->property("font").value<QFont>().pixelSize(), 56);
}

void TestDisplayPanel::customColourFromTheChooser()
{
    openWindow();
    m_root->settings()->set(u"theme"_s, u"custom"_s);
    m_root->settings()->set(u"uiLang"_s, u"ja"_s);
    m_view->togglePanel(u"display"_s);
    QTRY_VERIFY(find(u"pick-bg"_s));
    QQuickItem *line = find(u"themeLine"_s);
    QObject *chooser = find(u"colorChooser"_s);
    QVERIFY(chooser);
    // Reads the chooser's current item anew on each call: it is null while the chooser is closed
    // and may be another object after each opening, so the result must not be kept.
    const auto popup = [chooser] { return chooser->property("item").value<QObject *>(); };

    // Cancelled: nothing changes and the chooser goes away. It speaks the interface language and
    // wears the theme: its card is the panel's colour.
    click(find(u"pick-bg"_s));
    QTRY_VERIFY(find(u"colorChooserOk"_s));
    QCOMPARE(find(u"colorChooserOk"_s)->property("text").toString(), u"OK"_s);
    QCOMPARE(find(u"colorChooserCancel"_s)->property("text").toString(), u"キャンセル"_s);
    QCOMPARE(popup()->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
        m_root->settings()->palette()->panel());
    // The field shows the colour in lower case, while the settings hold "#20283A". After Cancel
    // the upper case is still there, so nothing was written back, not even the same colour.
    QCOMPARE(find(u"colorChooserHex"_s)->property("text").toString(), u"#20283a"_s);
    click(find(u"colorChooserCancel"_s));
    QTRY_VERIFY(!popup());
    QCOMPARE(m_root->settings()->state().custom.bg, u"#20283A"_s);

    // The field: saturation to the right, brightness upwards. Its top right corner is the pure hue,
    // its bottom is black; the hue strip turns it.
    click(find(u"pick-bg"_s));
    QTRY_VERIFY(find(u"colorChooserField"_s));
    QQuickItem *field = find(u"colorChooserField"_s);
    QQuickItem *hue = find(u"colorChooserHue"_s);
    // Positions are fractions of the item's size, so before the layout is done every click would
    // land on the same corner.
    QTRY_VERIFY(field->width() > 0 && hue->width() > 0);
    const auto at = [this](QQuickItem *item, qreal fx, qreal fy) {
        return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
    };
    // The left end of the strip is hue 0, red. At 0.99 and 0.01 in the field, saturation and
    // brightness are both about 0.99, which gives red near 252 and green and blue near 3, within
    // the limits checked below.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, at(hue, 0, 0.5));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, at(field, 0.99, 0.01));
    QColor picked = popup()->property("current").value<QColor>();
    QVERIFY2(picked.red() > 245 && picked.green() < 10 && picked.blue() < 10, qPrintable(picked.name()));
    // A third of the way along the strip is green. Saturation and brightness stay from the click
    // before, so only the hue turns.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, at(hue, 1.0 / 3, 0.5));
    picked = popup()->property("current").value<QColor>();
    QVERIFY2(picked.green() > 240 && picked.red() < 20, qPrintable(picked.name()));
    // At 0.995 of the height about 0.005 of the brightness is left, roughly 1 on the scale of 255.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, at(field, 0.5, 0.995));
    QVERIFY(popup()->property("current").value<QColor>().value() < 3);
    // By keyboard: up brightens in steps of 1 %, Shift in steps of 10 %.
    const qreal dark = popup()->property("value").toReal();
    QTest::keyClick(m_window, Qt::Key_Up, Qt::ShiftModifier);
    // Measured from the starting brightness and rounded to whole percent, because the click did
    // not land on exactly zero and the values are fractions. One step with Shift gives 10, and one
    // more without it gives 11.
    QCOMPARE(qRound((popup()->property("value").toReal() - dark) * 100), 10);
    QTest::keyClick(m_window, Qt::Key_Up);
    QCOMPARE(qRound((popup()->property("value").toReal() - dark) * 100), 11);

    // Typed: a colour in "#rrggbb", then OK. Only that one colour changes and the theme turns light.
    QQuickItem *hex = find(u"colorChooserHex"_s);
    hex->forceActiveFocus();
    // Selects the old code so that the typed one replaces it and is not added to it.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    for (const char c : QByteArrayLiteral("#FFFFFF"))
        QTest::keyClick(m_window, c);
    // The current colour follows the typing before OK is pressed; the settings take it only with
    // OK.
    QCOMPARE(popup()->property("current").value<QColor>(), QColor(Qt::white));
    click(find(u"colorChooserOk"_s));
    QTRY_COMPARE(m_root->settings()->state().custom.bg, u"#ffffff"_s);
    QCOMPARE(m_root->settings()->state().custom.sung, u"#7FE0C2"_s);
    // The expected text is put together from translations, with the theme's name inserted, so it
    // holds for whichever interface language is set.
    QCOMPARE(line->property("text").toString(),
        m_root->settings()->tr()->t(
            u"display.themeLight"_s, { { u"name"_s, m_root->settings()->tr()->t(u"theme.custom"_s) } }));
    QTRY_VERIFY(!popup());
    QCOMPARE(m_view->panel(), u"display"_s);

    // Text white on a white background: the chooser is still the panel's colours, readable.
    click(find(u"pick-text"_s));
    QTRY_VERIFY(find(u"colorChooserOk"_s));
    const QColor card = popup()->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    const QColor label = find(u"colorChooserCancel"_s)
                             ->property("contentItem")
                             .value<QQuickItem *>()
                             ->property("color")
                             .value<QColor>();
    // Lightness runs from 0 to 1, so the label and the card must be more than half the scale
    // apart, whichever of the two is the lighter one.
    QVERIFY2(qAbs(card.lightnessF() - label.lightnessF()) > 0.5, qPrintable(card.name() + u' ' + label.name()));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!popup());
}

void TestDisplayPanel::keysComeBackAfterTheColourChooser_data()
{
    // The rows cover every combination of accepting or cancelling with keys or mouse, since each
    // way of closing must give the keyboard back.
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("byKeys");
    QTest::addRow("cancelled with Escape") << false << true;
    QTest::addRow("cancelled with the mouse") << false << false;
    QTest::addRow("accepted with Enter") << true << true;
    QTest::addRow("accepted with the mouse") << true << false;
}

void TestDisplayPanel::keysComeBackAfterTheColourChooser()
{
    QFETCH(bool, accept);
    QFETCH(bool, byKeys);
    openWindow();
    play();
    m_root->settings()->set(u"theme"_s, u"custom"_s);
    // Counts only the play/pause action, because other actions such as seeking are sent under the
    // same command name. A call without an action counts as an empty string and is left out.
    const auto playPauses = [this] {
        return std::count_if(m_bridge->calls.begin(), m_bridge->calls.end(), [](const auto &call) {
            return call.first == u"player_command" && call.second.value("action", "") == "playpause";
        });
    };
    // Twice: the second round starts from where the first chooser left the keys.
    for (int round = 0; round < 2; ++round) {
        // Each round types a different colour, so accepting in the second round is a visible
        // change too. Both are in lower case, the form in which the settings keep them.
        const QString typed = round == 0 ? u"#336699"_s : u"#aa5500"_s;
        // Read from the settings in each round and not written as a constant, because an earlier
        // round may already have changed the colour.
        const QString before = m_root->settings()->state().custom.text;
        click(find(u"displayButton"_s));
        QTRY_COMPARE(m_view->panel(), u"display"_s);
        QTRY_VERIFY(find(u"pick-text"_s));
        click(find(u"pick-text"_s));
        QTRY_VERIFY(find(u"colorChooserHex"_s));
        QQuickItem *hex = find(u"colorChooserHex"_s);
        // Keys go to the item with the focus, so typing before the field has it would lose the
        // first characters.
        QTRY_VERIFY(hex->hasActiveFocus());
        // The code is selected at first: typing replaces it.
        for (const QChar c : typed)
            QTest::keyClick(m_window, c.toLatin1());
        if (byKeys)
            QTest::keyClick(m_window, accept ? Qt::Key_Return : Qt::Key_Escape);
        else
            click(find(accept ? u"colorChooserOk"_s : u"colorChooserCancel"_s));
        // Waits until the chooser has gone, so that the Escape sent below is meant for the panel
        // and not for the chooser.
        QTRY_VERIFY(!find(u"colorChooserHex"_s));
        QCOMPARE(m_root->settings()->state().custom.text, accept ? typed : before);
        // Escape closes the panel, then Space reaches the player.
        QCOMPARE(m_view->panel(), u"display"_s);
        // Without a focused item the window would have nowhere to deliver the next key.
        QTRY_VERIFY(m_window->activeFocusItem());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(m_view->panel(), QString());
        // Counted just before the key, so exactly one more means that Space reached the player
        // once, and that nothing in the closed panel or chooser kept it.
        const auto pauses = playPauses();
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(playPauses(), pauses + 1);
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded. A fixed one
    // keeps sizes and looks the same on every platform.
    QQuickStyle::setStyle(u"Basic"_s);
    TestDisplayPanel test;
    // qExec returns zero when all tests pass, so its result serves as the exit code of the
    // program.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_displaypanel.moc"
