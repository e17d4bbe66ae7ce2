// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyrics/lyricsdoc.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vell {

namespace ownlyrics {
// Larger files are not opened: no song comes near it, and a tag reader should not walk a disk image.
inline constexpr qint64 MaxFileBytes = qint64(1) << 30;
// A lyrics file or a tag value above this (UTF-8 bytes) is skipped; real lyrics are kilobytes.
inline constexpr qsizetype MaxTextBytes = 1 << 20;
} // namespace ownlyrics

// What is known of the song that plays, for finding the lyrics the user already has.
struct OwnLyricsQuery {
    QString url; // the song's file:// URL; empty when the player gave none
    QString artist;
    QString title;
    QString playerText; // the lyrics the player offers with the track
    QString home; // the user's home folder, holding .lyrics/
};

struct OwnLyrics {
    // Where they were found: "beside" (a .lrc next to the file), "folder" (~/.lyrics), "tag" (in the
    // file) or "player".
    QString from;
    QString path; // the file read; empty for "player"
    LyricsDoc doc; // synced or plain, origin "file"
};

// The song's own lyrics: a .lrc with the file's base name beside it, ~/.lyrics/ARTIST - TITLE.lrc,
// ~/.lyrics/TITLE.lrc, the file's tags, the player's text, in that order. The first synced text of
// these wins; else the first plain one. Reads files, so runs off the GUI thread; never throws and
// skips what it cannot read.
std::optional<OwnLyrics> readOwnLyrics(const OwnLyricsQuery &query);

// The local path of a file:// URL; empty for any other URL.
QString localPathOfUrl(const QString &url);
// The names tried under ~/.lyrics, in order; a part that could leave the folder (a separator, a
// control character) drops the names built from it.
QStringList lyricsFolderNames(const QString &artist, const QString &title);

// The lyrics in the tags of an audio file (ID3v2 SYLT and USLT, Vorbis comments, MP4 ©lyr),
// synced before plain; nullopt when it holds none or cannot be read.
std::optional<LyricsDoc> readTagLyrics(const QString &path);

// A text found on disk or in a tag as lyrics of origin "file": synced when it is LRC, plain when
// it holds any text, nullopt when blank.
std::optional<LyricsDoc> fileLyricsOf(const QString &text);

} // namespace vell
