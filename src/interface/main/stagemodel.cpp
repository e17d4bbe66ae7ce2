// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/stagemodel.h"

#include "interface/account/sessionstore.h"
#include "interface/assets/fonts.h"
#include "interface/bridge/bridge.h"
#include "interface/learn/store/analysisstore.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"
#include "interface/learn/tips/tipstore.h"
#include "interface/main/mainview.h"
#include "interface/main/songoffset.h"
#include "interface/main/typefaces.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

QVariantMap button(const QString &action, const QString &label, bool primary, const QString &glyph = {})
{
    return { { u"action"_s, action }, { u"label"_s, label }, { u"primary"_s, primary }, { u"glyph"_s, glyph } };
}

} // namespace

StageModel::StageModel(MainView *view)
    : QObject(view)
    , m_view(view)
{
    connect(&m_driver, &LyricDriver::currentIndexChanged, this, &StageModel::currentIndexChanged);
}

StageModel::~StageModel() = default;

Interface *StageModel::root() const
{
    return m_view->root();
}

LyricsStore *StageModel::lyrics() const
{
    return m_view->lyrics();
}

void StageModel::attach()
{
    Interface *r = root();
    SettingsStore *settings = r->settings();
    NowPlayingStore *nowPlaying = r->nowPlaying();

    m_driver.setPositionSource([nowPlaying] { return nowPlaying->position(); });

    connect(settings, &SettingsStore::uiLangChanged, this, [this] {
        Q_EMIT languageChanged();
        Q_EMIT screenChanged();
    });
    connect(settings, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
        Q_EMIT lookChanged();
        if (now.gloss != before.gloss)
            followAnalysis();
        if (now.analysisOn != before.analysisOn || now.gloss != before.gloss)
            updateLines();
        if (now.offsets != before.offsets)
            tick();
    });
    // The view loads the lyrics of a new song before this runs.
    connect(nowPlaying, &NowPlayingStore::changed, this, [this, nowPlaying] {
        const QString key = nowPlaying->songKey();
        if (key != m_followedSong) {
            m_followedSong = key;
            followAnalysis();
            updateLines();
            Q_EMIT lyricsChanged();
        }
        updateScreen();
        tick();
    });
    connect(lyrics(), &LyricsStore::changed, this, [this] {
        updateScreen();
        followAnalysis();
        updateLines();
        Q_EMIT lyricsChanged();
        tick();
    });
    if (TipStore *tips = r->tips())
        connect(&m_driver, &LyricDriver::currentIndexChanged, tips, &TipStore::leave);
    if (AnalysisStore *analysis = r->analysis()) {
        connect(analysis, &AnalysisStore::changed, this, [this] {
            Q_EMIT analysisChanged();
            updateLines();
        });
        // A member who signs in gets the lookup that was refused without them.
        connect(r->session(), &SessionStore::userIdChanged, this, &StageModel::followAnalysis);
        followAnalysis();
    }
    updateScreen();
    Q_EMIT attachedChanged();
    Q_EMIT languageChanged();
    Q_EMIT lookChanged();
    Q_EMIT lyricsChanged();
}

void StageModel::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        disconnect(m_window, &QWindow::visibleChanged, this, &StageModel::feedDriverActive);
    m_window = window;
    // A hidden window (closed to the tray while the overlay sings) steps no frames.
    if (m_window)
        connect(m_window, &QWindow::visibleChanged, this, &StageModel::feedDriverActive);
    feedDriverActive();
}

void StageModel::feedDriverActive()
{
    m_driver.setActive(m_screen == stage::Screen::Synced && (!m_window || m_window->isVisible()));
}

ThemePalette *StageModel::palette() const
{
    return root() ? root()->settings()->palette() : nullptr;
}

Translator *StageModel::tr() const
{
    return root() ? root()->settings()->tr() : nullptr;
}

QString StageModel::uiFamily() const
{
    return typefaces::ui(root() ? root()->settings() : nullptr);
}

QString StageModel::displayFamily() const
{
    return typefaces::display(root() ? root()->settings() : nullptr);
}

QString StageModel::lyricFamily() const
{
    const LyricsStore *store = lyrics();
    const QString lang = store && !store->state().lang.isEmpty() ? store->state().lang : u"ja"_s;
    return languageFamily(lyricFamilies(lang), lang, QFont::Bold);
}

int StageModel::fontSize() const
{
    if (!root())
        return 34;
    return root()->settings()->fontSize();
}

QString StageModel::align() const
{
    if (!root())
        return {};
    return root()->settings()->align();
}

bool StageModel::ruby() const
{
    return !root() || root()->settings()->ruby();
}

bool StageModel::marks() const
{
    return !root() || root()->settings()->marks();
}

QStringList StageModel::rowOrder() const
{
    if (!root())
        return {};
    QStringList order;
    for (const LyricRow &row : root()->settings()->state().rows)
        if (row.visible)
            order << row.id;
    return order;
}

bool StageModel::playing() const
{
    if (!root())
        return false;
    const auto &clock = root()->nowPlaying()->state().clock;
    return clock && clock->playing;
}

double StageModel::offset() const
{
    return root() ? songoffset::current(*root()->settings(), *root()->nowPlaying()) : 0;
}

bool StageModel::lyricsAreForThisSong() const
{
    const QString key = root() ? root()->nowPlaying()->songKey() : QString();
    return lyrics() && !key.isNull() && lyrics()->state().song == key;
}

void StageModel::updateScreen()
{
    if (!root())
        return;
    const auto &np = root()->nowPlaying()->state();
    stage::Inputs in;
    in.probing = np.probing;
    in.hasTrack = np.track.has_value();
    in.denied = np.denied;
    in.supported = np.supported;
    in.inShell = m_view->inShell();
    in.lyricsForThisSong = lyricsAreForThisSong();
    if (const LyricsStore *store = lyrics()) {
        const auto &ls = store->state();
        in.lyricsStatus = ls.status;
        in.resultKind = ls.result ? LyricsDoc::kindName(ls.result->kind) : QString();
        in.timedLines = ls.timed ? int(ls.timed->size()) : 0;
    }
    const stage::Screen next = stage::choose(in);
    if (next != m_screen) {
        m_screen = next;
        feedDriverActive();
        Q_EMIT screenChanged();
    } else if (m_screen == stage::Screen::Access) {
        Q_EMIT screenChanged(); // the list of players may have changed
    }
}

QString StageModel::messageGlyph() const
{
    switch (m_screen) {
    case stage::Screen::Access:
        return u"shield-check"_s;
    case stage::Screen::Error:
        return u"refresh"_s;
    case stage::Screen::Instrumental:
        return u"waveform"_s;
    default:
        return u"music"_s;
    }
}

// The catalog key stem of a message screen: "stage.<stem>Title" and "stage.<stem>Body".
static QString messageStem(stage::Screen screen)
{
    switch (screen) {
    case stage::Screen::Access:
        return u"denied"_s;
    case stage::Screen::Idle:
        return u"idle"_s;
    case stage::Screen::Unsupported:
        return u"unsupported"_s;
    case stage::Screen::Preview:
        return u"preview"_s;
    case stage::Screen::Error:
        return u"error"_s;
    case stage::Screen::Instrumental:
        return u"instrumental"_s;
    case stage::Screen::NotFound:
        return u"notFound"_s;
    default:
        return {};
    }
}

QString StageModel::messageText(const QString &part) const
{
    const QString stem = messageStem(m_screen);
    if (!root() || stem.isEmpty())
        return {};
    const Translator *t = tr();
    QVariantMap values;
    if (m_screen == stage::Screen::Access)
        values.insert(u"players"_s, t->formatList(stage::deniedPlayerNames(root()->nowPlaying()->state().denied)));
    QString key = u"stage."_s + stem + part;
#ifdef Q_OS_LINUX
    // Any MPRIS player works here, not only the two named on macOS.
    if (m_screen == stage::Screen::Idle || m_screen == stage::Screen::Access) {
        if (key != u"stage.idleBody")
            key += u"Linux"_s;
    }
#endif
    return t->t(key, values);
}

QString StageModel::messageTitle() const
{
    return messageText(u"Title"_s);
}

QString StageModel::messageBody() const
{
    return messageText(u"Body"_s);
}

QVariantList StageModel::messageButtons() const
{
    if (!root())
        return {};
    const Translator *t = tr();
    switch (m_screen) {
    case stage::Screen::Access:
        return { button(u"openSettings"_s, t->t(u"stage.openSettings"_s), true),
            button(u"tryDemo"_s, t->t(u"stage.tryDemo"_s), false) };
    case stage::Screen::Idle:
    case stage::Screen::Unsupported:
    case stage::Screen::Preview:
        return { button(u"tryDemo"_s, t->t(u"stage.tryDemo"_s), false) };
    case stage::Screen::Error:
        return { button(u"retry"_s, t->t(u"stage.retry"_s), true) };
    case stage::Screen::NotFound:
        return { button(u"import"_s, t->t(u"import.button"_s), true, u"file-up"_s),
            button(u"retry"_s, t->t(u"stage.searchAgain"_s), false) };
    default:
        return {};
    }
}

QString StageModel::plainText() const
{
    if (!lyricsAreForThisSong() || !lyrics()->state().plain)
        return {};
    return lyrics()->state().plain->join(u'\n');
}

bool StageModel::analyzing() const
{
    return root() && root()->analysis() && root()->analysis()->analyzing();
}

// The analysis store follows the song's ready timed lines, their language, the gloss setting and
// the member; anything else (no song, loading, plain or instrumental lyrics, none found) resets it.
void StageModel::followAnalysis()
{
    AnalysisStore *analysis = root() ? root()->analysis() : nullptr;
    if (!analysis || !lyrics())
        return;
    AnalysisInputs inputs;
    const LyricsStore::State &ls = lyrics()->state();
    if (lyricsAreForThisSong() && ls.status == u"ready" && ls.timed && !ls.timed->isEmpty()) {
        inputs.lines = *ls.timed;
        inputs.lang = ls.lang;
        inputs.gloss = root()->settings()->state().gloss;
        inputs.user = root()->session()->userId();
    }
    if (m_analysisInputs == inputs)
        return;
    m_analysisInputs = inputs;
    if (inputs.lines.isEmpty())
        analysis->reset();
    else
        analysis->check(inputs.lang, inputs.lines);
}

// The lines as the stage shows them: analysed while an analysis is ready and analyses are on.
QList<TimedLine> StageModel::displayedLines() const
{
    if (!lyricsAreForThisSong() || !lyrics()->state().timed)
        return {};
    const QList<TimedLine> &timed = *lyrics()->state().timed;
    const AnalysisStore *analysis = root()->analysis();
    if (!root()->settings()->state().analysisOn || timed.isEmpty() || !analysis || analysis->status() != u"ready"
        || !analysis->state().analysis)
        return timed;
    return mergeAnalysis(timed, *analysis->state().analysis);
}

void StageModel::updateLines()
{
    const QList<TimedLine> shown = displayedLines();
    // The same description the overlay receives, so both windows draw a line alike.
    QVariantList lines;
    lines.reserve(shown.size());
    for (const TimedLine &line : shown)
        lines << toVariant(displayLineJson(line));
    if (lines == m_lines)
        return;
    m_lines = lines;
    m_shown = shown;
    m_driver.setLines(shown);
    if (TipStore *tips = root()->tips())
        tips->setLines(shown);
    // The view sends the overlay its lines first.
    Q_EMIT linesChanged();
    tick();
}

void StageModel::setLineHeight(QQuickTextDocument *document, double pixels)
{
    // Changing a block's format changes the text document, which calls this again.
    static bool applying = false;
    if (applying || !document || !document->textDocument() || !(pixels > 0))
        return;
    applying = true;
    QTextDocument *doc = document->textDocument();
    QTextCursor cursor(doc);
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == pixels)
            continue;
        format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    applying = false;
}

void StageModel::tick()
{
    if (!root())
        return;
    m_driver.setOffset(offset());
    m_driver.setPlaying(playing());
    m_driver.step();
}

void StageModel::clickLine(int index)
{
    // While a tip is pinned, a click on a line only closes it.
    if (root() && root()->tips() && root()->tips()->closePinned())
        return;
    const LyricsStore *store = lyrics();
    if (!store || !store->state().timed || index < 0 || index >= store->state().timed->size())
        return;
    root()->nowPlaying()->seek(stage::seekTargetForLine(store->state().timed->at(index).start, offset()));
}

void StageModel::act(const QString &action)
{
    if (!root())
        return;
    NowPlayingStore *np = root()->nowPlaying();
    if (action == u"tryDemo")
        np->setDemo(true);
    else if (action == u"openSettings")
        root()->bridge()->openExternal(QUrl(Bridge::automationSettingsUrl()));
    else if (action == u"retry" && np->state().track)
        lyrics()->retry(*np->state().track);
    else if (action == u"import")
        m_view->importer()->choose();
}

} // namespace vell
