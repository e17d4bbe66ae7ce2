// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/displaypanelmodel.h"

#include "interface/i18n/format.h"
#include "interface/i18n/languages.h"
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/theme.h"

#include <algorithm>

namespace vell {

using namespace Qt::StringLiterals;

namespace display {

const QStringList &songLanguages()
{
    static const QStringList codes { u"ja"_s, u"ko"_s, u"zh-Hant"_s, u"zh-Hans"_s, u"en"_s, u"es"_s, u"fr"_s, u"de"_s,
        u"it"_s, u"pt"_s, u"ru"_s, u"th"_s, u"vi"_s, u"id"_s };
    return codes;
}

bool labelsAbove(const QString &uiLang)
{
    return uiLang == u"en" || uiLang == u"es" || uiLang == u"vi";
}

} // namespace display

namespace {

// The panel's text size: labels 6.4 em wide in Japanese are measured against it.
constexpr double panelTextPixels = 13;

int indexOf(const QString &code)
{
    return int(i18n::uiLanguageCodes().indexOf(code));
}

} // namespace

DisplayPanelModel::DisplayPanelModel(QObject *parent)
    : QObject(parent)
{ }

void DisplayPanelModel::setView(MainView *view)
{
    if (view == m_view)
        return;
    m_view = view;
    Interface *root = view ? view->root() : nullptr;
    if (root)
        attach(root->settings(), root->nowPlaying(), view->lyrics());
    else
        attach(nullptr, nullptr, nullptr);
    Q_EMIT viewChanged();
}

void DisplayPanelModel::attach(SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_settings = settings;
    m_nowPlaying = nowPlaying;
    m_lyrics = lyrics;
    if (settings) {
        m_connections << connect(
            settings, &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
                Q_EMIT changed();
                if (now.langOverrides != before.langOverrides)
                    Q_EMIT songChanged();
            });
        m_connections << connect(settings, &SettingsStore::uiLangChanged, this, [this] {
            Q_EMIT languageChanged();
            Q_EMIT songChanged();
        });
    }
    // The song key goes away with the track too, which songChanged does not announce.
    m_notifiedSong = nowPlaying ? nowPlaying->songKey() : QString();
    if (nowPlaying)
        m_connections << connect(nowPlaying, &NowPlayingStore::changed, this, [this] {
            const QString key = songKey();
            if (key != m_notifiedSong) {
                m_notifiedSong = key;
                Q_EMIT songChanged();
            }
        });
    // Only a new detected language changes the choices; a reset list would close an open menu.
    m_notifiedDetected = lyrics ? lyrics->state().detected : QString();
    if (lyrics)
        m_connections << connect(lyrics, &LyricsStore::changed, this, [this] {
            const QString detected = m_lyrics->state().detected;
            if (detected != m_notifiedDetected) {
                m_notifiedDetected = detected;
                Q_EMIT songChanged();
            }
        });
    Q_EMIT languageChanged();
    Q_EMIT changed();
    Q_EMIT songChanged();
}

Translator *DisplayPanelModel::tr() const
{
    return m_settings ? m_settings->tr() : nullptr;
}

bool DisplayPanelModel::labelsAbove() const
{
    return m_settings && display::labelsAbove(m_settings->uiLang());
}

double DisplayPanelModel::labelWidth() const
{
    if (m_settings && m_settings->uiLang() == u"ja")
        return 6.4 * panelTextPixels;
    return 64;
}

QString DisplayPanelModel::themeName(const QString &id) const
{
    return tr() ? tr()->t(u"theme."_s + id) : id;
}

QVariantList DisplayPanelModel::swatches() const
{
    QVariantList list;
    if (!m_settings)
        return list;
    const Settings &s = m_settings->state();
    for (const QString &id : theme::ids()) {
        const Theme t = resolveTheme(id, s.custom);
        list << QVariantMap { { u"id"_s, id }, { u"name"_s, themeName(id) }, { u"bg"_s, theme::toColor(t.bg) },
            { u"sung"_s, theme::toColor(t.sung) }, { u"selected"_s, id == s.theme } };
    }
    return list;
}

QString DisplayPanelModel::themeLine() const
{
    if (!m_settings || !tr())
        return {};
    const Theme &current = m_settings->resolvedTheme();
    const QString key = current.dark ? u"display.themeDark"_s : u"display.themeLight"_s;
    return tr()->t(key, { { u"name"_s, themeName(m_settings->themeId()) } });
}

bool DisplayPanelModel::customTheme() const
{
    return m_settings && m_settings->themeId() == u"custom";
}

QVariantList DisplayPanelModel::customColors() const
{
    if (!m_settings || !tr())
        return {};
    const CustomColors &c = m_settings->state().custom;
    auto item = [this](const QString &field, const QString &key, const QString &color) {
        return QVariantMap { { u"field"_s, field }, { u"label"_s, tr()->t(key) },
            { u"color"_s, theme::toColor(color) } };
    };
    return { item(u"bg"_s, u"display.customBg"_s, c.bg), item(u"text"_s, u"display.customText"_s, c.text),
        item(u"sung"_s, u"display.customSung"_s, c.sung) };
}

int DisplayPanelModel::alpha() const
{
    return m_settings ? m_settings->alpha() : 0;
}

int DisplayPanelModel::fontSize() const
{
    return m_settings ? m_settings->fontSize() : display::minFontSize;
}

QVariantList DisplayPanelModel::rows() const
{
    QVariantList list;
    if (!m_settings || !tr())
        return list;
    const QList<LyricRow> &rows = m_settings->state().rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const LyricRow &row = rows[i];
        const QString key = row.id == u"orig" ? u"display.rowOrig"_s
            : row.id == u"tr"                 ? u"display.rowTr"_s
                                              : u"display.rowRom"_s;
        list << QVariantMap { { u"id"_s, row.id }, { u"name"_s, tr()->t(key) }, { u"visible"_s, row.visible },
            { u"first"_s, i == 0 }, { u"last"_s, i == rows.size() - 1 } };
    }
    return list;
}

bool DisplayPanelModel::ruby() const
{
    return m_settings && m_settings->ruby();
}

bool DisplayPanelModel::marks() const
{
    return m_settings && m_settings->marks();
}

QVariantList DisplayPanelModel::uiLanguages() const
{
    QVariantList list;
    for (const i18n::UiLanguage &language : i18n::uiLanguages())
        list << QVariantMap { { u"code"_s, language.code }, { u"name"_s, language.ownName } };
    return list;
}

int DisplayPanelModel::uiLangIndex() const
{
    return m_settings ? indexOf(m_settings->uiLang()) : -1;
}

int DisplayPanelModel::glossIndex() const
{
    return m_settings ? indexOf(m_settings->gloss()) : -1;
}

QString DisplayPanelModel::songKey() const
{
    return m_nowPlaying ? m_nowPlaying->songKey() : QString();
}

bool DisplayPanelModel::hasSong() const
{
    return !songKey().isEmpty();
}

QVariantList DisplayPanelModel::songLanguageChoices() const
{
    QVariantList list;
    if (!m_settings || !hasSong())
        return list;
    const QString ui = m_settings->uiLang();
    const QString detected = m_lyrics ? m_lyrics->state().detected : QString();
    list << QVariantMap { { u"code"_s, u"auto"_s },
        { u"name"_s, tr()->t(u"display.autoDetect"_s, { { u"lang"_s, i18n::languageName(detected, ui) } }) } };
    for (const QString &code : display::songLanguages())
        list << QVariantMap { { u"code"_s, code }, { u"name"_s, i18n::languageName(code, ui) } };
    return list;
}

int DisplayPanelModel::songLangIndex() const
{
    if (!m_settings || !hasSong())
        return -1;
    const QString chosen = m_settings->langOverrideFor(songKey());
    // A stored code outside the list shows as "auto": the menu has no entry for it.
    return chosen.isEmpty() ? 0 : int(display::songLanguages().indexOf(chosen)) + 1;
}

QString DisplayPanelModel::align() const
{
    return m_settings ? m_settings->align() : QString();
}

void DisplayPanelModel::setTheme(const QString &id)
{
    if (m_settings && theme::ids().contains(id))
        m_settings->set(u"theme"_s, id);
}

void DisplayPanelModel::setCustomColor(const QString &field, const QColor &color)
{
    if (!m_settings || !color.isValid())
        return;
    CustomColors c = m_settings->state().custom;
    const QString hex = color.name(QColor::HexRgb);
    if (field == u"bg")
        c.bg = hex;
    else if (field == u"text")
        c.text = hex;
    else if (field == u"sung")
        c.sung = hex;
    else
        return;
    Json partial = Json::object();
    partial["custom"] = { { "bg", toStd(c.bg) }, { "text", toStd(c.text) }, { "sung", toStd(c.sung) } };
    m_settings->set(partial);
}

void DisplayPanelModel::setAlpha(int percent)
{
    if (m_settings)
        m_settings->set(u"alpha"_s, std::clamp(percent, 0, 100));
}

void DisplayPanelModel::setFontSize(int pixels)
{
    if (m_settings)
        m_settings->set(u"fontSize"_s, std::clamp(pixels, display::minFontSize, display::maxFontSize));
}

namespace {

Json rowsJson(const QList<LyricRow> &rows)
{
    Json list = Json::array();
    for (const LyricRow &row : rows)
        list.push_back(Json::array({ toStd(row.id), row.visible }));
    return list;
}

} // namespace

void DisplayPanelModel::setRowVisible(const QString &id, bool visible)
{
    if (!m_settings)
        return;
    QList<LyricRow> rows = m_settings->state().rows;
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const LyricRow &r) { return r.id == id; });
    if (it == rows.end())
        return;
    it->visible = visible;
    Json partial = Json::object();
    partial["rows"] = rowsJson(rows);
    m_settings->set(partial);
}

void DisplayPanelModel::moveRow(const QString &id, int direction)
{
    if (!m_settings || direction == 0)
        return;
    QList<LyricRow> rows = m_settings->state().rows;
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const LyricRow &r) { return r.id == id; });
    if (it == rows.end())
        return;
    const qsizetype from = it - rows.begin();
    const qsizetype to = from + (direction < 0 ? -1 : 1);
    if (to < 0 || to >= rows.size())
        return;
    rows.swapItemsAt(from, to);
    Json partial = Json::object();
    partial["rows"] = rowsJson(rows);
    m_settings->set(partial);
}

void DisplayPanelModel::setRuby(bool on)
{
    if (m_settings)
        m_settings->set(u"ruby"_s, on);
}

void DisplayPanelModel::setMarks(bool on)
{
    if (m_settings)
        m_settings->set(u"marks"_s, on);
}

void DisplayPanelModel::setUiLang(const QString &code)
{
    if (m_settings && i18n::isUiLanguage(code))
        m_settings->set(u"uiLang"_s, code);
}

void DisplayPanelModel::setGloss(const QString &code)
{
    if (m_settings && i18n::isUiLanguage(code))
        m_settings->set(u"gloss"_s, code);
}

void DisplayPanelModel::setSongLang(const QString &code)
{
    const QString key = songKey();
    if (!m_settings || key.isEmpty())
        return;
    if (code.isEmpty() || code == u"auto")
        m_settings->setLangOverride(key, {});
    else if (display::songLanguages().contains(code))
        m_settings->setLangOverride(key, code);
}

void DisplayPanelModel::setAlign(const QString &align)
{
    if (m_settings && (align == u"center" || align == u"left"))
        m_settings->set(u"align"_s, align);
}

} // namespace vell
