// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqml.h>

namespace vell {

class LyricsStore;
class NoticeStore;
class NowPlayingStore;
class PortalChooser;
class SettingsStore;

// Importing a lyrics file for the current song: the desktop's own file chooser first, the one in the
// window when there is none or it fails, and a notice that says how it went. One chooser at a time;
// the frame shows the in-window one while `open`.
class KeyValueStore;

// A path the user typed or pasted, as the chooser reads it: kind is "folder", "file" or "missing".
struct ImportTarget {
    Q_GADGET
    QML_VALUE_TYPE(importTarget)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString path MEMBER path)
public:
    QString kind;
    QUrl url;
    QString path;
};

class ImportChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the main view")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // Where the chooser starts: the folder of the last import while it exists, else the user's music
    // folder when there is one, else home.
    Q_PROPERTY(QUrl folder READ folder NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY openChanged)

public:
    explicit ImportChooser(QObject *parent = nullptr);
    ~ImportChooser() override;

    void attach(SettingsStore *settings, NowPlayingStore *nowPlaying, LyricsStore *lyrics, NoticeStore *notices,
        KeyValueStore *store = nullptr);
    // The window the choosers open over.
    void setWindow(QQuickWindow *window) { m_window = window; }
    // The QML modules the in-window chooser needs; tests name a missing one.
    void setModules(const QStringList &modules) { m_modules = modules; }
    // Whether the desktop portal's chooser is asked first (tests of the in-window one turn it off).
    void setUsePortal(bool on) { m_usePortal = on; }

    bool isOpen() const { return m_open; }
    QUrl folder() const;
    QString title() const;

    // Nothing without a track, or while a chooser is already up.
    Q_INVOKABLE void choose();
    // The in-window chooser was closed, with a file or without one.
    Q_INVOKABLE void closed();
    // Imports the file and keeps its folder for the next choice.
    Q_INVOKABLE void importFile(const QUrl &file);
    // What a typed or pasted path names, read against the folder shown. "~" is the home folder;
    // quotes around a pasted path are dropped.
    Q_INVOKABLE vell::ImportTarget resolve(const QString &typed, const QUrl &shownFolder) const;
    void importText(const QByteArray &bytes);

Q_SIGNALS:
    void openChanged();

private:
    bool hasTrack() const;
    void openInWindow();

    QPointer<SettingsStore> m_settings;
    QPointer<NowPlayingStore> m_nowPlaying;
    QPointer<LyricsStore> m_lyrics;
    QPointer<NoticeStore> m_notices;
    QPointer<QQuickWindow> m_window;
    KeyValueStore *m_store = nullptr;
    bool m_open = false;
    bool m_portalOpen = false;
    bool m_usePortal = true;
    PortalChooser *m_portal = nullptr;
    QStringList m_modules { QStringLiteral("QtQuick.Dialogs"), QStringLiteral("Qt.labs.folderlistmodel") };
};

} // namespace vell
