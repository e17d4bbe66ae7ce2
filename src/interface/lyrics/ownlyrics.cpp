// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/ownlyrics.h"

#include "interface/lyrics/lrc.h"
#include "interface/lyrics/lrcdecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// An open descriptor of a regular file of at most `limit` bytes, else -1. Opened without blocking
// and checked after opening, so a path swapped for a pipe or a device in between is refused too.
int openRegular(const QString &path, qint64 limit)
{
    if (path.isEmpty())
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readSmallFile(const QString &path)
{
    const int fd = openRegular(path, ownlyrics::MaxTextBytes);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // The size was checked, but the file may have grown since.
    QByteArray bytes = file.read(ownlyrics::MaxTextBytes + 1);
    if (bytes.size() > ownlyrics::MaxTextBytes)
        return std::nullopt;
    return bytes;
}

// A lyrics file on disk, read through the decoder imports use (GBK, Shift_JIS, UTF-16 ...).
std::optional<LyricsDoc> readLyricsFile(const QString &path)
{
    const std::optional<QByteArray> bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    const std::optional<DecodedLrc> decoded = decodeLrcBytes(*bytes);
    if (!decoded)
        return std::nullopt;
    return fileLyricsOf(decoded->text);
}

QString fromTagLib(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true));
}

// MPEG audio frames of the file → milliseconds; 0 when the file does not say.
double msPerMpegFrame(const TagLib::MPEG::File &file)
{
    const TagLib::MPEG::Properties *audio = file.audioProperties();
    if (!audio || audio->sampleRate() <= 0)
        return 0;
    int samples = 1152;
    if (audio->layer() == 1)
        samples = 384;
    else if (audio->layer() == 3 && audio->version() != TagLib::MPEG::Header::Version1)
        samples = 576;
    return 1000.0 * samples / audio->sampleRate();
}

QString lrcStamp(double ms)
{
    const qint64 centis = qint64(std::llround(std::max(0.0, ms) / 10.0));
    return u"[%1:%2.%3]"_s.arg(centis / 6000, 2, 10, QChar(u'0'))
        .arg(centis / 100 % 60, 2, 10, QChar(u'0'))
        .arg(centis % 100, 2, 10, QChar(u'0'));
}

// The first SYLT frame with text, as LRC lines with their times.
std::optional<QString> syltLyrics(TagLib::MPEG::File &file)
{
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(false);
    if (!tag)
        return std::nullopt;
    for (TagLib::ID3v2::Frame *frame : tag->frameList("SYLT")) {
        const auto *sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame *>(frame);
        if (!sylt || sylt->size() > unsigned(ownlyrics::MaxTextBytes))
            continue;
        // Chords, events, trivia and links are timed too, but are not sung.
        using Frame = TagLib::ID3v2::SynchronizedLyricsFrame;
        if (sylt->type() != Frame::Lyrics && sylt->type() != Frame::Other && sylt->type() != Frame::TextTranscription)
            continue;
        double scale = 1;
        if (sylt->timestampFormat() == Frame::AbsoluteMpegFrames)
            scale = msPerMpegFrame(file);
        else if (sylt->timestampFormat() != Frame::AbsoluteMilliseconds)
            scale = 0;
        if (scale <= 0)
            continue;
        QString lrc;
        for (const auto &entry : sylt->synchedText()) {
            // Taggers put the line break before or after an entry's text; either way it is one line.
            QString text = fromTagLib(entry.text);
            text.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
            lrc += lrcStamp(entry.time * scale) + text.trimmed() + u'\n';
        }
        if (looksLikeLrc(lrc))
            return lrc;
    }
    return std::nullopt;
}

bool isLyricsKey(const QString &key)
{
    // USLT comes as LYRICS or LYRICS:DESCRIPTION, Vorbis comments and MP4 ©lyr as written; ffmpeg
    // writes the lyrics of an MP3 as a TXXX frame named USLT.
    return key == u"LYRICS" || key.startsWith(u"LYRICS:") || key == u"UNSYNCEDLYRICS" || key == u"UNSYNCED LYRICS"
        || key == u"USLT";
}

} // namespace

std::optional<LyricsDoc> fileLyricsOf(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (looksLikeLrc(text))
        return LyricsDoc::synced(text, u"file"_s);
    return LyricsDoc::plainFile(text.trimmed());
}

std::optional<LyricsDoc> readTagLyrics(const QString &path)
{
    const int fd = openRegular(path, ownlyrics::MaxFileBytes);
    if (fd < 0)
        return std::nullopt;
    TagLib::FileStream stream(fd, true); // owns the descriptor from here
    if (!stream.isOpen())
        return std::nullopt;
    const TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Fast);
    if (ref.isNull())
        return std::nullopt;
    std::optional<LyricsDoc> plain;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(ref.file()))
        if (std::optional<QString> lrc = syltLyrics(*mpeg))
            return LyricsDoc::synced(*lrc, u"file"_s);
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const auto &[key, values] : properties) {
        if (!isLyricsKey(fromTagLib(key).toUpper()))
            continue;
        for (const TagLib::String &value : values) {
            if (value.size() > unsigned(ownlyrics::MaxTextBytes))
                continue;
            const QByteArray bytes = QByteArray::fromStdString(value.to8Bit(true));
            if (bytes.size() > ownlyrics::MaxTextBytes)
                continue;
            std::optional<LyricsDoc> doc = fileLyricsOf(QString::fromUtf8(bytes));
            if (doc && doc->kind == LyricsDoc::Kind::Synced)
                return doc;
            if (doc && !plain)
                plain = std::move(doc);
        }
    }
    return plain;
}

QString localPathOfUrl(const QString &url)
{
    if (!url.startsWith(u"file://"_s, Qt::CaseInsensitive))
        return {};
    QUrl parsed(url);
    if (!parsed.isValid() || !parsed.isLocalFile())
        return {};
    // file://host/... names another machine's file.
    if (!parsed.host().isEmpty() && parsed.host().compare(u"localhost"_s, Qt::CaseInsensitive) != 0)
        return {};
    parsed.setHost(QString());
    return parsed.toLocalFile();
}

QStringList lyricsFolderNames(const QString &artist, const QString &title)
{
    auto safe = [](const QString &part) {
        if (part.trimmed().isEmpty())
            return false;
        for (QChar c : part)
            if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false;
        return true;
    };
    auto fits = [](const QString &name) { return name.toUtf8().size() <= 255; }; // one path component
    QStringList names;
    const QString a = artist.trimmed();
    const QString t = title.trimmed();
    if (!safe(t))
        return names;
    if (safe(a) && fits(a + u" - "_s + t + u".lrc"_s))
        names << a + u" - "_s + t + u".lrc"_s;
    if (fits(t + u".lrc"_s))
        names << t + u".lrc"_s;
    return names;
}

std::optional<OwnLyrics> readOwnLyrics(const OwnLyricsQuery &query)
{
    std::optional<OwnLyrics> plain;
    // Each source in turn; the first synced one ends the search, the first plain one is kept.
    auto offer = [&plain](QString from, QString path, std::optional<LyricsDoc> doc) {
        if (!doc)
            return false;
        if (doc->kind == LyricsDoc::Kind::Synced) {
            plain = OwnLyrics { std::move(from), std::move(path), std::move(*doc) };
            return true;
        }
        if (!plain)
            plain = OwnLyrics { std::move(from), std::move(path), std::move(*doc) };
        return false;
    };

    const QString song = localPathOfUrl(query.url);
    if (!song.isEmpty()) {
        const QFileInfo info(song);
        const QString suffix = info.suffix();
        const QString beside = suffix.isEmpty() ? song + u".lrc"_s : song.chopped(suffix.size()) + u"lrc"_s;
        if (beside != song && offer(u"beside"_s, beside, readLyricsFile(beside)))
            return plain;
    }
    if (!query.home.isEmpty()) {
        const QDir folder(QDir(query.home).filePath(u".lyrics"_s));
        for (const QString &name : lyricsFolderNames(query.artist, query.title)) {
            const QString path = folder.filePath(name);
            if (offer(u"folder"_s, path, readLyricsFile(path)))
                return plain;
        }
    }
    if (!song.isEmpty() && offer(u"tag"_s, song, readTagLyrics(song)))
        return plain;
    if (query.playerText.size() <= ownlyrics::MaxTextBytes)
        offer(u"player"_s, QString(), fileLyricsOf(query.playerText));
    return plain;
}

} // namespace vell
