// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/mainview.h"

#include "interface/account/profilestore.h"
#include "interface/account/sessionstore.h"
#include "interface/bridge/bridge.h"
#include "interface/i18n/translator.h"
#include "interface/learn/store/analysisstore.h"
#include "interface/lyrics/lrclib.h"
#include "interface/main/overlaylink.h"
#include "interface/main/songoffset.h"
#include "interface/main/typefaces.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/systemlook.h"
#include "interface/settings/themepalette.h"
#include "interface/updates/updatestore.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyleHints>
#include <QTranslator>

namespace vell {

using namespace Qt::StringLiterals;

MainView::MainView(QObject *parent)
    : QObject(parent)
    , m_importer(this)
    , m_stage(this)
{
    // The overlay hears of new lines before the stage's views do.
    connect(&m_stage, &StageModel::linesChanged, this, [this] {
        if (m_overlayLink)
            m_overlayLink->resend();
    });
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

    auto client = std::make_shared<LrclibClient>(bridge, deployment);
    m_lyrics = std::make_unique<LyricsStore>(
        m_root->store(), settings, [client](SongQuery q) { return client->findLyrics(std::move(q)); });
    m_importer.attach(settings, nowPlaying, m_lyrics.get(), &m_notices, m_root->store());

    connect(settings, &SettingsStore::uiLangChanged, this, [this] {
        Q_EMIT trChanged();
        sendTrayLabels();
        applyToolkitLanguage();
    });
    connect(settings->palette(), &ThemePalette::changed, this, &MainView::applyToolkitLook);
    connect(settings, &SettingsStore::changed, this, &MainView::lookChanged);
    // Connected before the stage, which then finds the new song's lyrics loading.
    connect(nowPlaying, &NowPlayingStore::changed, this, [this, nowPlaying] {
        // A song that comes back after a gap (no track, or another song) loads again: a failed
        // lookup gets its new try, and the cache still answers first.
        // So does the same song from another file, which may carry lyrics of its own.
        const QString key = nowPlaying->songKey();
        const QString file = nowPlaying->state().track ? nowPlaying->state().track->url : QString();
        const auto &track = nowPlaying->state().track;
        const double position = track ? track->position : 0;
        if (key != m_followedSong || file != m_followedFile) {
            m_followedSong = key;
            m_followedFile = file;
            if (m_frameShown && track)
                m_lyrics->load(*track);
        } else if (m_frameShown && track && position < 2 && m_followedPosition > 5) {
            // The song starts again: a .lrc saved beside it meanwhile shows now.
            m_lyrics->recheckOwn(*track);
        }
        m_followedPosition = position;
    });
    connect(m_root->session(), &SessionStore::changed, this, &MainView::sessionChanged);
    if (AnalysisStore *analysis = m_root->analysis())
        connect(analysis, &AnalysisStore::failed, this,
            [this](const QString &noticeKey) { m_notices.show(tr()->t(noticeKey), u"error"_s); });
    m_stage.attach();
    sendTrayLabels();
    applyToolkitLook();
    applyToolkitLanguage();
    // The frame may have appeared before the lyrics store existed.
    if (m_frameShown && !m_overlayLink)
        linkOverlay();
}

void MainView::linkOverlay()
{
    m_overlayLink
        = std::make_unique<OverlayLink>(m_root->bridge(), m_root->settings(), m_root->nowPlaying(), m_lyrics.get());
    m_overlayLink->setDisplayedLines([this] { return m_stage.shownLines(); });
}

namespace {

QColor opaqueMix(const QColor &base, const QColor &over, double amount)
{
    return QColor::fromRgbF(float(base.redF() * (1 - amount) + over.redF() * amount),
        float(base.greenF() * (1 - amount) + over.greenF() * amount),
        float(base.blueF() * (1 - amount) + over.blueF() * amount));
}

QPalette themedPalette(const ThemePalette &theme)
{
    const QColor bg = opaqueMix(theme.bg(), theme.bg(), 0);
    const QColor text = opaqueMix(theme.text(), theme.text(), 0);
    QPalette p;
    p.setColor(QPalette::Window, opaqueMix(bg, text, 0.04));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, opaqueMix(bg, text, 0.04));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, opaqueMix(bg, theme.muted(), 1));
    p.setColor(QPalette::Button, opaqueMix(bg, text, 0.10));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, text);
    p.setColor(QPalette::Light, opaqueMix(bg, text, 0.08));
    p.setColor(QPalette::Midlight, opaqueMix(bg, text, 0.14));
    p.setColor(QPalette::Mid, opaqueMix(bg, text, 0.22));
    p.setColor(QPalette::Dark, opaqueMix(bg, text, 0.30));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, opaqueMix(theme.accent(), theme.accent(), 0));
    p.setColor(QPalette::HighlightedText, opaqueMix(theme.onAccent(), theme.onAccent(), 0));
    p.setColor(QPalette::ToolTipBase, QColor(0x1c, 0x1c, 0x21));
    p.setColor(QPalette::ToolTipText, QColor(0xf4, 0xf4, 0xf5));
    p.setColor(QPalette::Link, opaqueMix(theme.accent(), theme.accent(), 0));
    p.setColor(QPalette::Disabled, QPalette::Text, opaqueMix(bg, text, 0.4));
    p.setColor(QPalette::Disabled, QPalette::WindowText, opaqueMix(bg, text, 0.4));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, opaqueMix(bg, text, 0.4));
    return p;
}

} // namespace

void MainView::applyToolkitLook()
{
    // What the toolkit draws itself (its file chooser, menus, scroll bars) takes the theme's colours
    // in the frame, so nothing comes up as a white box on a dark theme. Outside it (the sign-in
    // screen, the splash) the platform's own look comes back.
    systemlook::keep();
    const ThemePalette *theme = m_frameShown ? palette() : nullptr;
    const QPalette p = theme ? themedPalette(*theme) : systemlook::palette();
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

void MainView::styleWindow(QQuickWindow *window)
{
    if (m_window != window) {
        m_window = window;
        m_importer.setWindow(window);
        m_stage.setWindow(window);
    }
    applyToolkitLook();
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
    applyToolkitLook();
    if (UpdateStore *updates = m_root->updates())
        updates->setScheduled(shown);
    NowPlayingStore *nowPlaying = m_root->nowPlaying();
    if (shown) {
        nowPlaying->followNowPlaying();
        if (m_lyrics)
            linkOverlay();
        m_root->profile()->load();
        if (nowPlaying->state().track)
            m_lyrics->load(*nowPlaying->state().track);
    } else {
        nowPlaying->stopFollowing();
        m_overlayLink.reset();
        // The next session (a new sign-in) starts on the lyrics, not on the last one's panel.
        closePanel();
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

QString MainView::sessionStatus() const
{
    return m_root ? m_root->session()->status() : u"booting"_s;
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
