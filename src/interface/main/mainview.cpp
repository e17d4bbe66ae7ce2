// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/mainview.h"

#include "interface/account/profilestore.h"
#include "interface/account/sessionstore.h"
#include "interface/assets/fonts.h"
#include "interface/bridge/bridge.h"
#include "interface/i18n/translator.h"
#include "interface/learn/store/analysisstore.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/lyrics/lrclib.h"
#include "interface/main/format.h"
#include "interface/main/overlaylink.h"
#include "interface/main/songoffset.h"
#include "interface/main/typefaces.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/themepalette.h"
#include "interface/updates/updatestore.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTranslator>

#include <cmath>
#include <functional>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

QVariantMap button(const QString &action, const QString &label, bool primary, const QString &glyph = {})
{
    return { { u"action"_s, action }, { u"label"_s, label }, { u"primary"_s, primary }, { u"glyph"_s, glyph } };
}

} // namespace

MainView::MainView(QObject *parent)
    : QObject(parent)
    , m_importer(this)
{
    connect(&m_driver, &LyricDriver::currentIndexChanged, this, &MainView::currentIndexChanged);
}

MainView::~MainView()
{
    if (m_root && m_root->nowPlaying())
        m_root->nowPlaying()->stopFollowing();
}

void MainView::setRoot(Interface *root)
{
    if (root == m_root)
        return;
    m_root = root;
    Q_EMIT rootChanged();
    Q_EMIT sessionChanged(); // the session may have been decided before this view
}

void MainView::componentComplete()
{
    if (m_root)
        wire();
}

void MainView::wire()
{
    SettingsStore *settings = m_root->settings();
    NowPlayingStore *nowPlaying = m_root->nowPlaying();
    Bridge *bridge = m_root->bridge();
    const Deployment deployment = m_root->deployment();

    m_driver.setPositionSource([nowPlaying] { return nowPlaying->position(); });

    auto client = std::make_shared<LrclibClient>(bridge, deployment);
    m_lyrics = std::make_unique<LyricsStore>(
        m_root->store(), settings, [client](SongQuery q) { return client->findLyrics(std::move(q)); });
    m_importer.attach(settings, nowPlaying, m_lyrics.get(), &m_notices);

    connect(settings, &SettingsStore::uiLangChanged, this, [this] {
        Q_EMIT trChanged();
        Q_EMIT screenChanged();
        // Labels made from catalog texts.
        Q_EMIT lyricsChanged();
        sendTrayLabels();
        applyToolkitLanguage();
    });
    connect(settings->palette(), &ThemePalette::changed, this, &MainView::applyToolkitLook);
    connect(settings, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
        Q_EMIT lookChanged();
        if (now.gloss != before.gloss)
            followAnalysis();
        if (now.analysisOn != before.analysisOn || now.gloss != before.gloss)
            updateLines();
        if (now.offsets != before.offsets)
            tick();
    });
    connect(nowPlaying, &NowPlayingStore::changed, this, [this, nowPlaying] {
        // A song that comes back after a gap (no track, or another song) loads again: a failed
        // lookup gets its new try, and the cache still answers first.
        const QString key = nowPlaying->songKey();
        if (key != m_followedSong) {
            m_followedSong = key;
            if (m_frameShown && nowPlaying->state().track)
                m_lyrics->load(*nowPlaying->state().track);
            followAnalysis();
            updateLines();
            Q_EMIT lyricsChanged();
        }
        updateScreen();
        tick();
    });
    connect(m_lyrics.get(), &LyricsStore::changed, this, [this] {
        updateScreen();
        followAnalysis();
        updateLines();
        Q_EMIT lyricsChanged();
        tick();
    });
    connect(m_root->session(), &SessionStore::changed, this, &MainView::sessionChanged);
    if (TipStore *tips = m_root->tips())
        connect(&m_driver, &LyricDriver::currentIndexChanged, tips, &TipStore::leave);
    if (AnalysisStore *analysis = m_root->analysis()) {
        connect(analysis, &AnalysisStore::changed, this, [this] {
            Q_EMIT analysisChanged();
            updateLines();
        });
        connect(analysis, &AnalysisStore::failed, this,
            [this](const QString &noticeKey) { m_notices.show(tr()->t(noticeKey), u"error"_s); });
        // A member who signs in gets the lookup that was refused without them.
        connect(m_root->session(), &SessionStore::userIdChanged, this, &MainView::followAnalysis);
        followAnalysis();
    }
    sendTrayLabels();
    applyToolkitLook();
    applyToolkitLanguage();
    updateScreen();
    // The frame may have appeared before the lyrics store existed.
    if (m_frameShown && !m_overlayLink)
        m_overlayLink = std::make_unique<OverlayLink>(bridge, settings, nowPlaying, m_lyrics.get());
    if (m_overlayLink)
        m_overlayLink->setDisplayedLines([this] { return m_shown; });
}

namespace {

QColor opaqueMix(const QColor &base, const QColor &over, double amount)
{
    return QColor::fromRgbF(float(base.redF() * (1 - amount) + over.redF() * amount),
        float(base.greenF() * (1 - amount) + over.greenF() * amount),
        float(base.blueF() * (1 - amount) + over.blueF() * amount));
}

} // namespace

void MainView::applyToolkitLook()
{
    // What the toolkit draws itself (its file chooser, menus, scroll bars) takes the theme's colours,
    // so nothing comes up as a white box on a dark theme.
    const ThemePalette *theme = palette();
    if (!theme)
        return;
    const QColor bg = opaqueMix(theme->bg(), theme->bg(), 0);
    const QColor text = opaqueMix(theme->text(), theme->text(), 0);
    QPalette p;
    p.setColor(QPalette::Window, opaqueMix(bg, text, 0.04));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, opaqueMix(bg, text, 0.04));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, opaqueMix(bg, theme->muted(), 1));
    p.setColor(QPalette::Button, opaqueMix(bg, text, 0.10));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, text);
    p.setColor(QPalette::Light, opaqueMix(bg, text, 0.08));
    p.setColor(QPalette::Midlight, opaqueMix(bg, text, 0.14));
    p.setColor(QPalette::Mid, opaqueMix(bg, text, 0.22));
    p.setColor(QPalette::Dark, opaqueMix(bg, text, 0.30));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, opaqueMix(theme->accent(), theme->accent(), 0));
    p.setColor(QPalette::HighlightedText, opaqueMix(theme->onAccent(), theme->onAccent(), 0));
    p.setColor(QPalette::ToolTipBase, QColor(0x1c, 0x1c, 0x21));
    p.setColor(QPalette::ToolTipText, QColor(0xf4, 0xf4, 0xf5));
    p.setColor(QPalette::Link, opaqueMix(theme->accent(), theme->accent(), 0));
    p.setColor(QPalette::Disabled, QPalette::Text, opaqueMix(bg, text, 0.4));
    p.setColor(QPalette::Disabled, QPalette::WindowText, opaqueMix(bg, text, 0.4));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, opaqueMix(bg, text, 0.4));
    QGuiApplication::setPalette(p);

    // Qt Quick's controls start from their style's palette, not the application's: the window's
    // palette reaches them, the file chooser's popup included.
    QObject *quickPalette = m_window ? m_window->property("palette").value<QObject *>() : nullptr;
    if (!quickPalette)
        return;
    static const std::pair<const char *, QPalette::ColorRole> roles[] = {
        { "window", QPalette::Window },
        { "windowText", QPalette::WindowText },
        { "base", QPalette::Base },
        { "alternateBase", QPalette::AlternateBase },
        { "text", QPalette::Text },
        { "placeholderText", QPalette::PlaceholderText },
        { "button", QPalette::Button },
        { "buttonText", QPalette::ButtonText },
        { "brightText", QPalette::BrightText },
        { "light", QPalette::Light },
        { "midlight", QPalette::Midlight },
        { "mid", QPalette::Mid },
        { "dark", QPalette::Dark },
        { "shadow", QPalette::Shadow },
        { "highlight", QPalette::Highlight },
        { "highlightedText", QPalette::HighlightedText },
        { "toolTipBase", QPalette::ToolTipBase },
        { "toolTipText", QPalette::ToolTipText },
        { "link", QPalette::Link },
    };
    QObject *disabled = quickPalette->property("disabled").value<QObject *>();
    for (const auto &[name, role] : roles) {
        quickPalette->setProperty(name, p.color(QPalette::Active, role));
        if (disabled)
            disabled->setProperty(name, p.color(QPalette::Disabled, role));
    }
}

void MainView::styleChooser()
{
    // The in-window chooser draws its folder bar on a fixed white; give it the theme's base.
    if (!m_window || !palette())
        return;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (QByteArray(item->metaObject()->className()).contains("FolderBreadcrumbBar")) {
            if (auto *background = item->property("background").value<QQuickItem *>())
                background->setProperty("color", opaqueMix(palette()->bg(), palette()->text(), 0.06));
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
}

void MainView::styleWindow(QQuickWindow *window)
{
    if (m_window != window) {
        if (m_window)
            disconnect(m_window, &QWindow::visibleChanged, this, &MainView::feedDriverActive);
        m_window = window;
        m_importer.setWindow(window);
        // A hidden window (closed to the tray while the overlay sings) steps no frames.
        if (m_window)
            connect(m_window, &QWindow::visibleChanged, this, &MainView::feedDriverActive);
        feedDriverActive();
    }
    applyToolkitLook();
}

void MainView::feedDriverActive()
{
    m_driver.setActive(m_screen == stage::Screen::Synced && (!m_window || m_window->isVisible()));
}

void MainView::applyToolkitLanguage()
{
    // Texts the toolkit brings (the chooser's buttons) in the interface language, where Qt has them.
    static QTranslator *base = nullptr;
    static QTranslator *quick = nullptr;
    for (QTranslator **t : { &base, &quick }) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete *t;
            *t = nullptr;
        }
    }
    if (!m_root)
        return;
    QString lang = m_root->settings()->uiLang();
    lang.replace(u'-', u'_');
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const std::pair<QTranslator **, QString> files[] = { { &base, u"qtbase_"_s }, { &quick, u"qtdeclarative_"_s } };
    for (const auto &[slot, stem] : files) {
        auto *t = new QTranslator;
        if (t->load(stem + lang, dir)) {
            QCoreApplication::installTranslator(t);
            *slot = t;
        } else {
            delete t;
        }
    }
}

void MainView::frameShown(bool shown)
{
    if (!m_root || shown == m_frameShown)
        return;
    m_frameShown = shown;
    if (UpdateStore *updates = m_root->updates())
        updates->setScheduled(shown);
    NowPlayingStore *nowPlaying = m_root->nowPlaying();
    if (shown) {
        nowPlaying->followNowPlaying();
        if (m_lyrics)
            m_overlayLink
                = std::make_unique<OverlayLink>(m_root->bridge(), m_root->settings(), nowPlaying, m_lyrics.get());
        m_root->profile()->load();
        if (m_overlayLink)
            m_overlayLink->setDisplayedLines([this] { return m_shown; });
        if (nowPlaying->state().track)
            m_lyrics->load(*nowPlaying->state().track);
    } else {
        nowPlaying->stopFollowing();
        m_overlayLink.reset();
    }
}

void MainView::sendTrayLabels()
{
    Bridge *bridge = m_root->bridge();
    if (!bridge->inShell())
        return;
    const Translator *t = tr();
    Json labels = Json::object();
    labels["show"] = toStd(t->t(u"tray.show"_s));
    labels["overlay"] = toStd(t->t(u"tray.overlay"_s));
    // Without values, so the backend fills in {keys}.
    labels["lock"] = toStd(t->t(u"tray.lock"_s));
    labels["quit"] = toStd(t->t(u"tray.quit"_s));
    labels["overlayTitle"] = toStd(t->t(u"overlay.windowTitle"_s));
    Json args = Json::object();
    args["labels"] = std::move(labels);
    bridge->callCommand(u"tray_set_labels"_s, std::move(args));
}

bool MainView::inShell() const
{
    return m_root && m_root->inShell();
}

bool MainView::opaque() const
{
    return inShell() && !Bridge::onMac();
}

ThemePalette *MainView::palette() const
{
    if (!m_root)
        return nullptr;
    return m_root->settings()->palette();
}

Translator *MainView::tr() const
{
    if (!m_root)
        return nullptr;
    return m_root->settings()->tr();
}

QColor MainView::frameColor() const
{
    if (!m_root)
        return {};
    QColor bg = palette()->bg();
    if (!opaque())
        bg.setAlphaF(std::clamp(m_root->settings()->alpha(), 0, 100) / 100.0);
    return bg;
}

QString MainView::uiFamily() const
{
    return typefaces::ui(m_root ? m_root->settings() : nullptr);
}

QString MainView::displayFamily() const
{
    return typefaces::display(m_root ? m_root->settings() : nullptr);
}

QString MainView::monoFamily() const
{
    return typefaces::mono(m_root ? m_root->settings() : nullptr);
}

QString MainView::lyricFamily() const
{
    const QString lang = m_lyrics && !m_lyrics->state().lang.isEmpty() ? m_lyrics->state().lang : u"ja"_s;
    return languageFamily(lyricFamilies(lang), lang, QFont::Bold);
}

int MainView::fontSize() const
{
    if (!m_root)
        return 34;
    return m_root->settings()->fontSize();
}

QString MainView::align() const
{
    if (!m_root)
        return {};
    return m_root->settings()->align();
}

bool MainView::ruby() const
{
    return !m_root || m_root->settings()->ruby();
}

bool MainView::marks() const
{
    return !m_root || m_root->settings()->marks();
}

QStringList MainView::rowOrder() const
{
    if (!m_root)
        return {};
    QStringList order;
    for (const LyricRow &row : m_root->settings()->state().rows)
        if (row.visible)
            order << row.id;
    return order;
}

QString MainView::sessionStatus() const
{
    return m_root ? m_root->session()->status() : u"booting"_s;
}

bool MainView::playing() const
{
    if (!m_root)
        return false;
    const auto &clock = m_root->nowPlaying()->state().clock;
    return clock && clock->playing;
}

double MainView::offset() const
{
    return m_root ? songoffset::current(*m_root->settings(), *m_root->nowPlaying()) : 0;
}

bool MainView::lyricsAreForThisSong() const
{
    const QString key = m_root ? m_root->nowPlaying()->songKey() : QString();
    return m_lyrics && !key.isNull() && m_lyrics->state().song == key;
}

void MainView::updateScreen()
{
    if (!m_root)
        return;
    const auto &np = m_root->nowPlaying()->state();
    stage::Inputs in;
    in.probing = np.probing;
    in.hasTrack = np.track.has_value();
    in.denied = np.denied;
    in.supported = np.supported;
    in.inShell = inShell();
    in.lyricsForThisSong = lyricsAreForThisSong();
    if (m_lyrics) {
        const auto &ls = m_lyrics->state();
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

QString MainView::messageGlyph() const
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

QString MainView::messageText(const QString &part) const
{
    const QString stem = messageStem(m_screen);
    if (!m_root || stem.isEmpty())
        return {};
    const Translator *t = tr();
    QVariantMap values;
    if (m_screen == stage::Screen::Access)
        values.insert(u"players"_s, t->formatList(stage::deniedPlayerNames(m_root->nowPlaying()->state().denied)));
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

QString MainView::messageTitle() const
{
    return messageText(u"Title"_s);
}

QString MainView::messageBody() const
{
    return messageText(u"Body"_s);
}

QVariantList MainView::messageButtons() const
{
    if (!m_root)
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

QString MainView::plainText() const
{
    if (!lyricsAreForThisSong() || !m_lyrics->state().plain)
        return {};
    return m_lyrics->state().plain->join(u'\n');
}

bool MainView::analyzing() const
{
    return m_root && m_root->analysis() && m_root->analysis()->analyzing();
}

// The analysis store follows the song's ready timed lines, their language, the gloss setting and
// the member; anything else (no song, loading, plain or instrumental lyrics, none found) resets it.
void MainView::followAnalysis()
{
    AnalysisStore *analysis = m_root ? m_root->analysis() : nullptr;
    if (!analysis || !m_lyrics)
        return;
    AnalysisInputs inputs;
    const LyricsStore::State &ls = m_lyrics->state();
    if (lyricsAreForThisSong() && ls.status == u"ready" && ls.timed && !ls.timed->isEmpty()) {
        inputs.lines = *ls.timed;
        inputs.lang = ls.lang;
        inputs.gloss = m_root->settings()->state().gloss;
        inputs.user = m_root->session()->userId();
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
QList<TimedLine> MainView::displayedLines() const
{
    if (!lyricsAreForThisSong() || !m_lyrics->state().timed)
        return {};
    const QList<TimedLine> &timed = *m_lyrics->state().timed;
    const AnalysisStore *analysis = m_root->analysis();
    if (!m_root->settings()->state().analysisOn || timed.isEmpty() || !analysis || analysis->status() != u"ready"
        || !analysis->state().analysis)
        return timed;
    return mergeAnalysis(timed, *analysis->state().analysis);
}

void MainView::updateLines()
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
    if (TipStore *tips = m_root->tips())
        tips->setLines(shown);
    if (m_overlayLink)
        m_overlayLink->resend();
    Q_EMIT linesChanged();
    tick();
}

double MainView::lyricTime() const
{
    if (!m_root)
        return 0;
    return m_root->nowPlaying()->position() + offset();
}

void MainView::setLineHeight(QQuickTextDocument *document, double pixels)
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

void MainView::tick()
{
    if (!m_root)
        return;
    m_driver.setOffset(offset());
    m_driver.setPlaying(playing());
    m_driver.step();
}

void MainView::clickLine(int index)
{
    // While a tip is pinned, a click on a line only closes it.
    if (m_root && m_root->tips() && m_root->tips()->closePinned())
        return;
    if (!m_lyrics || !m_lyrics->state().timed || index < 0 || index >= m_lyrics->state().timed->size())
        return;
    m_root->nowPlaying()->seek(stage::seekTargetForLine(m_lyrics->state().timed->at(index).start, offset()));
}

void MainView::act(const QString &action)
{
    NowPlayingStore *np = m_root->nowPlaying();
    if (action == u"tryDemo")
        np->setDemo(true);
    else if (action == u"openSettings")
        m_root->bridge()->openExternal(QUrl(Bridge::automationSettingsUrl()));
    else if (action == u"retry" && np->state().track)
        m_lyrics->retry(*np->state().track);
    else if (action == u"import")
        m_importer.choose();
}

void MainView::addPanel(const QString &name)
{
    if (!m_panels.contains(name))
        m_panels.append(name);
}

void MainView::togglePanel(const QString &name)
{
    // A panel without a surface would leave only the click-catching layer over the frame.
    if (!m_panels.contains(name))
        return;
    const QString next = m_panel == name ? QString() : name;
    if (next == m_panel)
        return;
    m_panel = next;
    Q_EMIT panelChanged();
}

void MainView::closePanel()
{
    if (m_panel.isEmpty())
        return;
    m_panel.clear();
    Q_EMIT panelChanged();
}

bool MainView::key(int key, int modifiers, bool editingText)
{
    using keys::Action;
    const Action action = keys::forKey(key, Qt::KeyboardModifiers(modifiers), editingText);
    NowPlayingStore *np = m_root->nowPlaying();
    switch (action) {
    case Action::None:
        return false;
    case Action::ClosePanel:
        if (TipStore *tips = m_root->tips())
            tips->closePinned();
        closePanel();
        return true;
    case Action::PlayPause:
        np->playPause();
        return true;
    case Action::SeekBack:
    case Action::SeekForward: {
        const auto &track = np->state().track;
        const auto target = keys::arrowSeek(
            np->position(), track ? track->duration : 0, track.has_value(), action == Action::SeekBack ? -1 : 1);
        if (target)
            np->seek(*target);
        return true;
    }
    case Action::OffsetDown:
    case Action::OffsetUp:
        songoffset::step(*m_root->settings(), *np, action == Action::OffsetDown ? -1 : 1);
        return true;
    }
    return false;
}

} // namespace vell
