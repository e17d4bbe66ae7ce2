// SPDX-License-Identifier: GPL-3.0-or-later
// bench_ownlyrics [ROUNDS]: the time of a song change in the lyrics store, from load() to "ready",
// for two local MP3s (three minutes, 192 kb/s, made with ffmpeg) whose lyrics are in the cache:
//   - "no file": the tracks without a file URL, as a player that names none reports them;
//   - "file, none own": with the URL, nothing beside, in ~/.lyrics or in the tags, so every own
//     source is tried before the cache answers;
//   - "file, tag": with the URL, synced lyrics in the file's tag (ffmpeg's lyrics), which answer.
// Songs alternate, so each load is a change. Prints median, p90 and max in milliseconds, and the
// median's excess over "no file". HOME points at an empty temporary folder.
#include "interface/lyrics/lyricsdoc.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/playbackclock.h"
#include "interface/storage/keyvaluestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

bool makeMp3(const QString &file, const QString &title, const QString &lyrics)
{
    QStringList args { u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
        u"sine=frequency=440:duration=180"_s, u"-ar"_s, u"44100"_s, u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"192k"_s,
        u"-metadata"_s, u"title="_s + title, u"-metadata"_s, u"artist=Bench"_s };
    if (!lyrics.isEmpty())
        args << u"-metadata"_s << u"lyrics="_s + lyrics;
    return QProcess::execute(u"ffmpeg"_s, args << file) == 0;
}

PlayingTrack trackOf(const QString &title, const QString &file)
{
    PlayingTrack t;
    t.source = u"music"_s;
    t.title = title;
    t.artist = u"Bench"_s;
    t.duration = 180;
    t.playing = true;
    t.trackId = title;
    if (!file.isEmpty())
        t.url = QUrl::fromLocalFile(file).toString();
    return t;
}

struct Figures {
    double median, p90, max;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back() };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.filePath(u"home"_s)));
    const QString lrc = u"[00:01.00]one\n[00:05.00]two\n[00:09.00]three\n"_s;
    const QString a = dir.filePath(u"a.mp3"_s), b = dir.filePath(u"b.mp3"_s);
    const QString ta = dir.filePath(u"ta.mp3"_s), tb = dir.filePath(u"tb.mp3"_s);
    if (!makeMp3(a, u"A"_s, {}) || !makeMp3(b, u"B"_s, {}) || !makeMp3(ta, u"A"_s, lrc) || !makeMp3(tb, u"B"_s, lrc)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    KeyValueStore storage(dir.filePath(u"kv.sqlite3"_s));
    LyricsStore store(&storage, nullptr,
        [](SongQuery) -> QCoro::Task<LrclibResult> { co_return LrclibResult::failure(u"no lookups in this bench"_s); });
    Json cache = Json::object();
    for (const QString &title : { u"A"_s, u"B"_s })
        cache[toStd(songKey(trackOf(title, {})))]
            = Json { { "r", LyricsDoc::synced(lrc, u"lrclib"_s, 1).toJson() }, { "at", 1 } };
    storage.set(QString::fromUtf8(LyricsStore::CacheKey), dumpJsonQ(cache));

    auto measure = [&](const QString &fileA, const QString &fileB, const char *origin) {
        std::vector<double> ms;
        for (int i = 0; i < rounds + 20; ++i) {
            const PlayingTrack t = i % 2 ? trackOf(u"B"_s, fileB) : trackOf(u"A"_s, fileA);
            QElapsedTimer timer;
            timer.start();
            store.load(t);
            while (store.state().status != u"ready")
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            const double took = double(timer.nsecsElapsed()) / 1e6;
            if (store.state().result->origin != QLatin1StringView(origin)) {
                std::fprintf(stderr, "unexpected origin %s\n", qPrintable(store.state().result->origin));
                std::exit(1);
            }
            if (i >= 20) // the first loads warm the page cache and the thread pool
                ms.push_back(took);
        }
        return figures(std::move(ms));
    };
    const Figures none = measure({}, {}, "lrclib");
    const Figures file = measure(a, b, "lrclib");
    const Figures tag = measure(ta, tb, "file");
    std::printf("song change, %d rounds each   median    p90     max  (ms)\n", rounds);
    std::printf("  no file                    %7.3f %7.3f %7.3f\n", none.median, none.p90, none.max);
    std::printf("  file, none own             %7.3f %7.3f %7.3f\n", file.median, file.p90, file.max);
    std::printf("  file, synced in its tag    %7.3f %7.3f %7.3f\n", tag.median, tag.p90, tag.max);
    std::printf("added by the file: %.3f ms (none own), %.3f ms (tag), median\n", file.median - none.median,
        tag.median - none.median);
    return 0;
}
