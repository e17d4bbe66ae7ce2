// SPDX-License-Identifier: GPL-3.0-or-later
// Usage: bench_lrc CORPUS_DIR [parse|timing|timing-only|parse+timing|frame|dump]   (CORPUS_DIR/songs/*.lrc)
// Every file is read and decoded first; each measurement is 3 warm-up passes, then the median of
// 5 timed passes. "dump" prints every file's parse and timed lines as JSON instead, one file a
// line, so that two builds' results can be compared byte for byte.
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/preparedlyrics.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

struct Corpus {
    QList<QByteArray> bytes;
    QList<QString> texts;
    qint64 totalBytes = 0;
    qint64 physicalLines = 0;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Median of 5 timed passes after 3 warm-up passes; `pass` returns a count that keeps the work alive.
double medianSeconds(const std::function<qint64()> &pass, qint64 *count)
{
    for (int i = 0; i < 3; ++i)
        *count = pass();
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        *count = pass();
        times.append(seconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

void report(const char *name, double secs, const Corpus &corpus, qint64 entries, const char *entryName)
{
    std::printf("%-28s %8.2f ms  %8.1f MB/s  %6.2f M lines/s  %lld %s\n", name, secs * 1e3,
        double(corpus.totalBytes) / secs / 1e6, double(corpus.physicalLines) / secs / 1e6, entries, entryName);
}

// A 200-line song of mixed Latin and Japanese lines, 3.5 s apart.
QList<TimedLine> song200()
{
    QString lrc;
    for (int i = 0; i < 200; ++i) {
        const int ms = 2000 + i * 3500;
        const QString stamp = u"[%1:%2.%3]"_s.arg(ms / 60000, 2, 10, QChar(u'0'))
                                  .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
                                  .arg(ms % 1000 / 10, 2, 10, QChar(u'0'));
        lrc += stamp + (i % 2 ? u"きみの声がとどく 夜空の向こう"_s : u"Every step across the silver thread tonight"_s)
            + u'\n';
    }
    return buildTimedLines(parseLrc(lrc).lines);
}

void frameCost()
{
    const QList<TimedLine> lines = song200();
    const double songEnd = lines.last().end + 1;
    constexpr int frames = 10'000'000;

    // One frame: the current line, then the progress of each of its segments.
    auto frame = [&lines](double t) {
        double sum = 0;
        const qsizetype i = currentLineIndex(lines, t);
        if (i >= 0) {
            for (const TimedSeg &seg : lines[i].segs)
                sum += segmentProgress(seg, t);
        }
        return sum;
    };

    volatile double sink = 0;
    // Playback order, 60 frames a second, looping over the song.
    const double step = 1.0 / 60;
    auto start = Clock::now();
    double t = 0;
    for (int f = 0; f < frames; ++f) {
        sink = sink + frame(t);
        t += step;
        if (t > songEnd)
            t = 0;
    }
    const double sequential = seconds(Clock::now() - start) / frames * 1e9;

    // Random times: no help from the branch predictor or the previous frame's line.
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> pick(0, songEnd);
    QList<double> times(1 << 16);
    for (double &x : times)
        x = pick(rng);
    start = Clock::now();
    for (int f = 0; f < frames; ++f)
        sink = sink + frame(times[f & 0xFFFF]);
    const double random = seconds(Clock::now() - start) / frames * 1e9;

    qsizetype segs = 0;
    for (const TimedLine &line : lines)
        segs += line.segs.size();
    std::printf("per frame, %lld lines (%lld segments): %.1f ns in playback order, %.1f ns at random times\n",
        qint64(lines.size()), qint64(segs), sequential, random);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_lrc CORPUS_DIR [parse|timing|timing-only|parse+timing|frame|dump]\n");
        return 2;
    }
    const QByteArray only = argc == 3 ? QByteArray(argv[2]) : QByteArray();
    auto wanted = [&only](const char *name) { return only.isEmpty() || only == name; };
    QDir dir(QString::fromLocal8Bit(argv[1]) + u"/songs"_s);
    const QStringList names = dir.entryList({ u"*.lrc"_s }, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no .lrc files under %s/songs\n", argv[1]);
        return 1;
    }
    Corpus corpus;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        corpus.totalBytes += bytes.size();
        corpus.physicalLines += bytes.count('\n');
        corpus.texts.append(QString::fromUtf8(bytes));
        corpus.bytes.append(bytes);
    }
    if (only == "dump") {
        for (const QString &text : std::as_const(corpus.texts)) {
            const ParsedLrc parsed = parseLrc(text);
            Json lines = Json::array();
            for (const LrcLine &line : parsed.lines)
                lines.push_back(line.toJson());
            Json timed = Json::array();
            for (const TimedLine &line : buildTimedLines(parsed.lines))
                timed.push_back(line.toJson());
            const Json doc
                = { { "meta", parsed.metaJson() }, { "lines", std::move(lines) }, { "timed", std::move(timed) } };
            std::puts(doc.dump().c_str());
        }
        return 0;
    }
    std::printf(
        "corpus: %lld files, %lld bytes, %lld lines\n", qint64(names.size()), corpus.totalBytes, corpus.physicalLines);

    qint64 count = 0;
    double secs = 0;
    if (wanted("parse")) {
        secs = medianSeconds(
            [&] {
                qint64 n = 0;
                for (const QString &text : std::as_const(corpus.texts))
                    n += parseLrc(text).lines.size();
                return n;
            },
            &count);
        report("parse", secs, corpus, count, "timed entries");

        secs = medianSeconds(
            [&] {
                qint64 n = 0;
                for (const QByteArray &bytes : std::as_const(corpus.bytes))
                    n += parseLrcUtf8(bytes).lines.size();
                return n;
            },
            &count);
        report("decode UTF-8 + parse", secs, corpus, count, "timed entries");
    }
    if (wanted("timing") || wanted("timing-only")) {
        // Timing alone, over lines parsed beforehand.
        QList<QList<LrcLine>> parsed;
        for (const QString &text : std::as_const(corpus.texts))
            parsed.append(parseLrc(text).lines);
        secs = medianSeconds(
            [&] {
                qint64 n = 0;
                for (const QList<LrcLine> &lines : std::as_const(parsed))
                    n += buildTimedLines(lines).size();
                return n;
            },
            &count);
        report("timing alone", secs, corpus, count, "timed lines");
    }
    if (wanted("timing") || wanted("parse+timing")) {
        secs = medianSeconds(
            [&] {
                qint64 n = 0;
                for (const QString &text : std::as_const(corpus.texts))
                    n += buildTimedLines(parseLrc(text).lines).size();
                return n;
            },
            &count);
        report("parse + timing", secs, corpus, count, "timed lines");
    }
    if (wanted("timing")) {

        secs = medianSeconds(
            [&] {
                qint64 n = 0;
                for (const QString &text : std::as_const(corpus.texts))
                    n += prepareLyrics(LyricsDoc::synced(text, u"import"_s)).timed->size();
                return n;
            },
            &count);
        report("prepare (+ language guess)", secs, corpus, count, "timed lines");
    }
    if (wanted("frame"))
        frameCost();
    return 0;
}
