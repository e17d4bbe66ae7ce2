// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/ownlyrics.h"
#include "support/taggedfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

const QString generator = QStringLiteral(VELL_SOURCE_DIR "/tests/interface/lyrics/fixtures/make_tagged.py");
const QString gbkLrc = QStringLiteral(VELL_LRC_ENCODED_DIR "/zh-hans.gbk.lrc");

QString firstLine(const LyricsDoc &doc)
{
    if (doc.kind == LyricsDoc::Kind::Synced) {
        const ParsedLrc parsed = parseLrc(doc.body);
        return parsed.lines.isEmpty() ? QString() : parsed.lines.first().text;
    }
    return doc.body.section(u'\n', 0, 0);
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestOwnLyrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void tags_data();
    void tags();
    void mpegFrameTimes();
    void order_data();
    void order();
    void besideDecodesLegacyEncodings();
    void folderNamesStayInTheFolder_data();
    void folderNamesStayInTheFolder();
    void onlyRegularFilesAreRead();
    void urls_data();
    void urls();
    void cli();

private:
    QString file(const QString &name) const { return m_files.filePath(name); }
    QString url(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }

    QTemporaryDir m_files; // the generated audio files, made once
    QTemporaryDir m_home; // each case's ~/.lyrics and beside files
    bool m_made = false;
    QString m_skip;
};

void TestOwnLyrics::initTestCase()
{
    QVERIFY(m_files.isValid());
    const test::TaggedFiles made = test::makeTaggedFiles(generator, m_files.path());
    if (made.outcome == test::TaggedFiles::Outcome::Failed)
        QFAIL(qPrintable(made.message));
    m_made = made.outcome == test::TaggedFiles::Outcome::Made;
    m_skip = made.message;
}

void TestOwnLyrics::init()
{
    // A fresh home and song folder for each case.
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
}

void TestOwnLyrics::tags_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "synced", "plain" or "none"
    QTest::addColumn<QString>("first"); // the first line's text
    QTest::addColumn<double>("firstTime"); // synced only

    QTest::addRow("SYLT in milliseconds, UTF-16") << u"sylt-ms.mp3"_s << u"synced"_s << u"最初の行"_s << 1.0;
    QTest::addRow("SYLT before an LRC USLT") << u"both.mp3"_s << u"synced"_s << u"from sylt"_s << 0.5;
    QTest::addRow("SYLT of chords") << u"sylt-chords.mp3"_s << u"synced"_s << u"first line"_s << 1.0;
    QTest::addRow("USLT holding LRC") << u"uslt-lrc.mp3"_s << u"synced"_s << u"first line"_s << 1.0;
    QTest::addRow("USLT of plain text") << u"uslt-plain.mp3"_s << u"plain"_s << u"just words"_s << 0.0;
    QTest::addRow("ffmpeg's MP3 lyrics") << u"ffmpeg.mp3"_s << u"synced"_s << u"first line"_s << 1.0;
    QTest::addRow("Opus LYRICS") << u"song.opus"_s << u"synced"_s << u"first line"_s << 1.0;
    QTest::addRow("FLAC LYRICS") << u"song.flac"_s << u"synced"_s << u"first line"_s << 1.0;
    QTest::addRow("FLAC UNSYNCEDLYRICS") << u"unsynced.flac"_s << u"plain"_s << u"plain flac words"_s << 0.0;
    QTest::addRow("MP4 lyr atom") << u"song.m4a"_s << u"synced"_s << u"first line"_s << 1.0;
    QTest::addRow("no lyrics") << u"plain.mp3"_s << u"none"_s << QString() << 0.0;
    QTest::addRow("a tag of 2 MiB") << u"huge.mp3"_s << u"none"_s << QString() << 0.0;
    QTest::addRow("truncated MP3") << u"truncated.mp3"_s << u"any"_s << QString() << 0.0;
    QTest::addRow("cut inside the tag") << u"truncated-tag.mp3"_s << u"none"_s << QString() << 0.0;
    QTest::addRow("not audio") << u"not-audio.mp3"_s << u"none"_s << QString() << 0.0;
    QTest::addRow("missing") << u"missing.mp3"_s << u"none"_s << QString() << 0.0;
}

void TestOwnLyrics::tags()
{
    if (!m_made)
        QSKIP(qPrintable(m_skip));
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, first);
    QFETCH(double, firstTime);

    const std::optional<LyricsDoc> doc = readTagLyrics(file(name));
    if (kind == u"any") {
        // A file cut short may keep its tag or lose it; it must never give broken lyrics.
        if (doc)
            QCOMPARE(firstLine(*doc), u"first line"_s);
        return;
    }
    if (kind == u"none") {
        QVERIFY2(!doc, qPrintable(doc ? doc->body.left(80) : QString()));
        return;
    }
    QVERIFY(doc);
    QCOMPARE(LyricsDoc::kindName(doc->kind), kind);
    QCOMPARE(doc->origin, u"file"_s);
    QCOMPARE(firstLine(*doc), first);
    if (doc->kind == LyricsDoc::Kind::Synced)
        QCOMPARE(parseLrc(doc->body).lines.first().t, firstTime);
}

void TestOwnLyrics::mpegFrameTimes()
{
    if (!m_made)
        QSKIP(qPrintable(m_skip));
    // 1152 samples a frame at 44.1 kHz: frame 43 is 1.123 s, frame 108 is 2.821 s (LRC keeps
    // hundredths).
    const std::optional<LyricsDoc> doc = readTagLyrics(file(u"sylt-frames.mp3"_s));
    QVERIFY(doc);
    const ParsedLrc parsed = parseLrc(doc->body);
    QCOMPARE(parsed.lines.size(), 2);
    QCOMPARE(parsed.lines.at(0).text, u"frame one"_s);
    QCOMPARE(parsed.lines.at(0).t, 1.12);
    QCOMPARE(parsed.lines.at(1).t, 2.82);
}

void TestOwnLyrics::order_data()
{
    // Which of the song's own sources answers. Each row lays out some of them; the song file is
    // one of the generated ones, copied beside its .lrc.
    QTest::addColumn<QString>("song"); // the generated file played
    QTest::addColumn<QString>("beside"); // text of song.lrc; empty: none
    QTest::addColumn<QString>("artistTitle"); // text of ~/.lyrics/Artist - Title.lrc
    QTest::addColumn<QString>("titleOnly"); // text of ~/.lyrics/Title.lrc
    QTest::addColumn<QString>("player"); // the player's lyrics
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("first");

    const QString sync = u"[00:01.00]%1\n"_s;
    QTest::addRow("beside first") << u"uslt-lrc.mp3"_s << sync.arg(u"beside"_s) << sync.arg(u"folder"_s) << QString()
                                  << sync.arg(u"player"_s) << u"beside"_s << u"beside"_s;
    QTest::addRow("artist - title before title") << u"uslt-lrc.mp3"_s << QString() << sync.arg(u"a-t"_s)
                                                 << sync.arg(u"t"_s) << QString() << u"folder"_s << u"a-t"_s;
    QTest::addRow("title alone") << u"plain.mp3"_s << QString() << QString() << sync.arg(u"t"_s) << QString()
                                 << u"folder"_s << u"t"_s;
    QTest::addRow("the tag after the folder") << u"uslt-lrc.mp3"_s << QString() << QString() << QString()
                                              << sync.arg(u"player"_s) << u"tag"_s << u"first line"_s;
    QTest::addRow("the player last") << u"plain.mp3"_s << QString() << QString() << QString() << sync.arg(u"player"_s)
                                     << u"player"_s << u"player"_s;
    QTest::addRow("synced tag beats plain beside") << u"uslt-lrc.mp3"_s << u"words beside\n"_s << QString() << QString()
                                                   << QString() << u"tag"_s << u"first line"_s;
    QTest::addRow("synced player beats plain everywhere")
        << u"uslt-plain.mp3"_s << u"words beside\n"_s << u"words in folder\n"_s << QString() << sync.arg(u"player"_s)
        << u"player"_s << u"player"_s;
    QTest::addRow("first plain when none is synced")
        << u"uslt-plain.mp3"_s << QString() << u"words in folder\n"_s << QString() << u"player words"_s << u"folder"_s
        << u"words in folder"_s;
    QTest::addRow("plain tag before plain player") << u"uslt-plain.mp3"_s << QString() << QString() << QString()
                                                   << u"player words"_s << u"tag"_s << u"just words"_s;
    QTest::addRow("a broken file falls through") << u"not-audio.mp3"_s << QString() << QString() << QString()
                                                 << sync.arg(u"player"_s) << u"player"_s << u"player"_s;
    QTest::addRow("a 2 MiB tag falls through")
        << u"huge.mp3"_s << QString() << QString() << QString() << sync.arg(u"player"_s) << u"player"_s << u"player"_s;
    QTest::addRow("nothing") << u"plain.mp3"_s << QString() << QString() << QString() << QString() << QString()
                             << QString();
}

void TestOwnLyrics::order()
{
    if (!m_made)
        QSKIP(qPrintable(m_skip));
    QFETCH(QString, song);
    QFETCH(QString, beside);
    QFETCH(QString, artistTitle);
    QFETCH(QString, titleOnly);
    QFETCH(QString, player);
    QFETCH(QString, from);
    QFETCH(QString, first);

    const QString music = m_home.filePath(u"Music/"_s);
    QDir().mkpath(music);
    const QString played = music + u"song."_s + QFileInfo(song).suffix();
    QVERIFY(QFile::copy(file(song), played));
    if (!beside.isEmpty())
        write(music + u"song.lrc"_s, beside.toUtf8());
    if (!artistTitle.isEmpty())
        write(m_home.filePath(u".lyrics/Artist - Title.lrc"_s), artistTitle.toUtf8());
    if (!titleOnly.isEmpty())
        write(m_home.filePath(u".lyrics/Title.lrc"_s), titleOnly.toUtf8());

    const std::optional<OwnLyrics> found
        = readOwnLyrics({ url(played), u"Artist"_s, u"Title"_s, player, m_home.path() });
    if (from.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->from, from);
    QCOMPARE(found->doc.origin, u"file"_s);
    QCOMPARE(firstLine(found->doc), first);
}

void TestOwnLyrics::besideDecodesLegacyEncodings()
{
    // The GBK file comes from iconv; it reads as the import reads it.
    QFile gbk(gbkLrc);
    QVERIFY(gbk.open(QIODevice::ReadOnly));
    const QByteArray bytes = gbk.readAll();
    write(m_home.filePath(u"song.lrc"_s), bytes);
    write(m_home.filePath(u"song.mp3"_s), "not really audio");
    const std::optional<OwnLyrics> found
        = readOwnLyrics({ url(m_home.filePath(u"song.mp3"_s)), {}, {}, {}, m_home.path() });
    QVERIFY(found);
    QCOMPARE(found->from, u"beside"_s);
    QCOMPARE(found->doc.kind, LyricsDoc::Kind::Synced);
    QVERIFY2(found->doc.body.contains(u"我"_s) || found->doc.body.contains(u"的"_s), qPrintable(found->doc.body));
}

void TestOwnLyrics::folderNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("names");

    QTest::addRow("both") << u"Artist"_s << u"Title"_s << QStringList { u"Artist - Title.lrc"_s, u"Title.lrc"_s };
    QTest::addRow("dots are only dots") << u"..."_s << u"Wait..."_s
                                        << QStringList { u"... - Wait....lrc"_s, u"Wait....lrc"_s };
    QTest::addRow("a slash in the artist") << u"AC/DC"_s << u"Title"_s << QStringList { u"Title.lrc"_s };
    QTest::addRow("a climbing title") << u"Artist"_s << u"../../.ssh/id"_s << QStringList {};
    QTest::addRow("a backslash") << u"Artist"_s << u"..\\x"_s << QStringList {};
    QTest::addRow("a line break") << u"Artist"_s << u"a\nb"_s << QStringList {};
    QTest::addRow("no title") << u"Artist"_s << u"  "_s << QStringList {};
    QTest::addRow("no artist") << QString() << u"Title"_s << QStringList { u"Title.lrc"_s };
    QTest::addRow("too long for a name") << QString(200, u'a') << QString(100, u'b')
                                         << QStringList { QString(100, u'b') + u".lrc"_s };
}

void TestOwnLyrics::folderNamesStayInTheFolder()
{
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(QStringList, names);
    QCOMPARE(lyricsFolderNames(artist, title), names);
}

void TestOwnLyrics::onlyRegularFilesAreRead()
{
    // A pipe where the .lrc would be must neither block nor be read; a directory neither.
    const QString song = m_home.filePath(u"song.mp3"_s);
    write(song, "x");
    QVERIFY(::mkfifo(QFile::encodeName(m_home.filePath(u"song.lrc"_s)).constData(), 0600) == 0);
    QDir().mkpath(m_home.filePath(u".lyrics/Title.lrc"_s));
    QElapsedTimer timer;
    timer.start();
    const std::optional<OwnLyrics> found
        = readOwnLyrics({ url(song), u"Artist"_s, u"Title"_s, u"[00:01.00]player"_s, m_home.path() });
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(found);
    QCOMPARE(found->from, u"player"_s);
    QVERIFY(!readTagLyrics(m_home.filePath(u"song.lrc"_s)));
}

void TestOwnLyrics::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::addRow("file") << u"file:///music/a%20b.mp3"_s << u"/music/a b.mp3"_s;
    QTest::addRow("localhost") << u"file://localhost/music/a.mp3"_s << u"/music/a.mp3"_s;
    QTest::addRow("another host") << u"file://nas/music/a.mp3"_s << QString();
    QTest::addRow("a stream") << u"https://example.invalid/a.mp3"_s << QString();
    QTest::addRow("a bare path") << u"/music/a.mp3"_s << QString();
    QTest::addRow("empty") << QString() << QString();
}

void TestOwnLyrics::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QCOMPARE(localPathOfUrl(url), path);
}

void TestOwnLyrics::cli()
{
    if (!m_made)
        QSKIP(qPrintable(m_skip));
    auto run = [this](const QStringList &args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_home.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELL_CLI_PATH), args);
        process.waitForFinished(30000);
        return std::pair { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
    };
    // From the tag, the lyrics as `lrc` prints them.
    auto [code, out] = run({ u"local-lyrics"_s, file(u"sylt-ms.mp3"_s) });
    QCOMPARE(code, 0);
    QCOMPARE(out.section(u'\n', 0, 0), u"tag synced "_s + file(u"sylt-ms.mp3"_s));
    const Json printed = parseJson(out.section(u'\n', 1).toUtf8());
    QCOMPARE(printed["lines"][0]["text"].get<std::string>(), "最初の行");
    QVERIFY(printed["timed"].is_array());

    // From ~/.lyrics by the names given.
    write(m_home.filePath(u".lyrics/Someone - Some Song.lrc"_s), "[00:02.00]from the folder\n");
    std::tie(code, out)
        = run({ u"local-lyrics"_s, file(u"plain.mp3"_s), u"--artist"_s, u"Someone"_s, u"--title"_s, u"Some Song"_s });
    QCOMPARE(code, 0);
    QVERIFY(out.startsWith(u"folder synced "_s));

    std::tie(code, out) = run({ u"local-lyrics"_s, file(u"plain.mp3"_s) });
    QCOMPARE(code, 1);
    QCOMPARE(out, u"none\n"_s);
    std::tie(code, out) = run({ u"local-lyrics"_s, file(u"plain.mp3"_s), u"--artist"_s });
    QCOMPARE(code, 2);
}

QTEST_GUILESS_MAIN(TestOwnLyrics)
#include "tst_ownlyrics.moc"
