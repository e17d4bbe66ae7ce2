// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/importchooser.h"

#include "interface/i18n/translator.h"
#include "interface/lyrics/lrcdecode.h"
#include "interface/main/notices.h"
#include "interface/main/portalchooser.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcVellImport, "vell.main")

namespace vell {

using namespace Qt::StringLiterals;

namespace {

const QString folderKey = u"vell.importFolder"_s;

} // namespace

ImportChooser::ImportChooser(QObject *parent)
    : QObject(parent)
{ }

ImportChooser::~ImportChooser() = default;

void ImportChooser::attach(SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics,
    NoticeStore *notices, KeyValueStore *store)
{
    m_store = store;
    m_settings = settings;
    m_nowPlaying = nowPlaying;
    m_lyrics = lyrics;
    m_notices = notices;
}

bool ImportChooser::hasTrack() const
{
    return m_nowPlaying && m_lyrics && m_nowPlaying->state().track.has_value();
}

QString ImportChooser::title() const
{
    return m_settings ? m_settings->tr()->t(u"import.title"_s) : QString();
}

QUrl ImportChooser::folder() const
{
    const QString last = m_store ? m_store->get(folderKey).value_or(QString()) : QString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QUrl::fromLocalFile(last);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return QUrl::fromLocalFile(music);
    return QUrl::fromLocalFile(QDir::homePath());
}

void ImportChooser::choose()
{
    if (!hasTrack() || m_open || m_portalOpen)
        return;
    // The desktop's own chooser first; the one in the window when there is none or it fails.
    if (m_usePortal && PortalChooser::available()) {
        m_portalOpen = true;
        if (!m_portal)
            m_portal = new PortalChooser(this);
        m_portal->open(m_window, title(), u"LRC"_s, folder(), [this](PortalChooser::Outcome outcome, const QUrl &file) {
            m_portalOpen = false;
            if (outcome == PortalChooser::Outcome::Chosen)
                importFile(file);
            else if (outcome == PortalChooser::Outcome::Failed)
                openInWindow();
        });
        return;
    }
    openInWindow();
}

void ImportChooser::openInWindow()
{
    // Without its QML modules the dialog would be created half-made and crash on first use. The
    // modules are looked for by the engine that made the window's view.
    QQmlEngine *engine = parent() ? qmlEngine(parent()) : nullptr;
    QString missing;
    for (const QString &module : std::as_const(m_modules)) {
        QQmlComponent probe(engine);
        probe.setData("import " + module.toUtf8() + "\nimport QtQml\nQtObject {}\n", QUrl());
        if (!engine || probe.isError()) {
            missing = module;
            break;
        }
    }
    if (!missing.isEmpty()) {
        qCWarning(lcVellImport) << "file chooser unavailable: QML module" << missing << "is not installed";
        if (m_notices && m_settings)
            m_notices->show(m_settings->tr()->t(u"import.noChooser"_s), u"error"_s);
        return;
    }
    m_open = true;
    Q_EMIT openChanged();
}

void ImportChooser::closed()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged();
}

void ImportChooser::importFile(const QUrl &file)
{
    QFile f(file.toLocalFile());
    if (!hasTrack() || !f.open(QIODevice::ReadOnly))
        return;
    if (m_store)
        m_store->set(folderKey, QFileInfo(f).absolutePath());
    // One byte past the limit is enough to refuse a larger file.
    importText(f.read(lrcImportLimit + 1));
}

ImportTarget ImportChooser::resolve(const QString &typed, const QUrl &shownFolder) const
{
    QString text = typed.trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    const QUrl asUrl(text);
    if (asUrl.isLocalFile())
        text = asUrl.toLocalFile();
    if (text == u"~" || text.startsWith(u"~/"))
        text = QDir::homePath() + text.mid(1);
    const QFileInfo info(QDir(shownFolder.toLocalFile()), text);
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    const QString kind = text.isEmpty() || !info.exists() ? u"missing"_s : info.isDir() ? u"folder"_s : u"file"_s;
    return { kind, QUrl::fromLocalFile(path), path };
}

void ImportChooser::importText(const QByteArray &bytes)
{
    if (!hasTrack())
        return;
    using Outcome = LyricsStore::ImportOutcome;
    const Outcome outcome = m_lyrics->importFile(*m_nowPlaying->state().track, bytes);
    const QString key = outcome == Outcome::Done ? u"import.done"_s
        : outcome == Outcome::TooLarge           ? u"import.tooLarge"_s
        : outcome == Outcome::UnknownEncoding    ? u"import.unknownEncoding"_s
        : outcome == Outcome::StoreFull          ? u"import.storeFull"_s
                                                 : u"import.notLrc"_s;
    if (m_notices && m_settings)
        m_notices->show(m_settings->tr()->t(key), outcome == Outcome::Done ? u"success"_s : u"error"_s);
}

} // namespace vell
