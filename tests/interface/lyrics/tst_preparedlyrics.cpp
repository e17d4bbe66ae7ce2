// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/preparedlyrics.h"
#include "interface/text/analysiskey.h"
#include "interface/text/languageguess.h"

#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

class TestPreparedLyrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void synced();
    void creditLines_data();
    void creditLines();
    void plain();
    void withoutText_data();
    void withoutText();
    void json();
    void demoSong();
    void lyricsDocRef_data();
    void lyricsDocRef();
};

void TestPreparedLyrics::synced()
{
    // The blank lines end the lines before them but are not shown and not guessed from.
    const QString lrc = u"[ar:Someone]\n[00:01.00]夢を見た\n[00:03.00]\n[00:04.00]ゆめ\n[00:06.00] \n"_s;
    const PreparedLyrics prepared = prepareLyrics(LyricsDoc::synced(lrc, u"import"_s));
    QVERIFY(prepared.timed);
    QVERIFY(!prepared.plain);
    QCOMPARE(*prepared.timed, buildTimedLines(parseLrc(lrc).lines));
    QCOMPARE(prepared.timed->size(), 2);
    QVERIFY(prepared.timed->front().end <= 2.95);
    QCOMPARE(prepared.detected, u"ja"_s);

    // Metadata text takes no part in the guess: only the timed lines do.
    const PreparedLyrics han = prepareLyrics(LyricsDoc::synced(u"[ti:ありがとう]\n[00:01.00]們這\n"_s, u"lrclib"_s, 7));
    QCOMPARE(han.detected, u"zh-Hant"_s);

    // Credit lines take no part either: an English song stays English.
    const QString credited = u"[00:00.00]作詞：山田 作曲：田中 編曲：佐藤\n[00:00.50]Lyrics : Someone\n"
                             "[00:01.00]I love you and the way you are\n[00:03.00]This is my song\n"_s;
    const PreparedLyrics english = prepareLyrics(LyricsDoc::synced(credited, u"import"_s));
    QCOMPARE(english.detected, u"en"_s);
    QCOMPARE(english.timed->size(), 4); // still shown
    QCOMPARE(english.timed->front().text, u"作詞：山田 作曲：田中 編曲：佐藤"_s);

    // Translations are not guessed from, nor sent for analysis: only the sung lines are.
    const QString paired = u"[00:01.00]夢を見た\n[00:01.00]我梦见了你们这个\n[00:03.00]きみの声\n"
                           "[00:03.00]你们的声音\n"_s;
    const PreparedLyrics ja = prepareLyrics(LyricsDoc::synced(paired, u"import"_s));
    QCOMPARE(ja.detected, u"ja"_s);
    QCOMPARE(ja.timed->size(), 2);
    QCOMPARE(ja.timed->at(1).tr, u"你们的声音"_s);
    QCOMPARE(prepareAnalysisLines(*ja.timed), (QStringList { u"夢を見た"_s, u"きみの声"_s }));
    QCOMPARE(parseLrc(paired).lines.size(), 4); // the parse keeps every line
}

void TestPreparedLyrics::creditLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("credit");

    QTest::addRow("Japanese, full-width colon") << u"作詞：山田 作曲：田中"_s << true;
    QTest::addRow("Simplified") << u"作词: 某人"_s << true;
    QTest::addRow("Simplified arranger") << u"编曲：某人"_s << true;
    QTest::addRow("Korean") << u"작곡 : 누군가"_s << true;
    QTest::addRow("English, any case") << u"  COMPOSER: Someone"_s << true;
    QTest::addRow("arranger") << u"Arranger：Someone"_s << true;
    QTest::addRow("no colon") << u"Music of the night"_s << false;
    QTest::addRow("longer word") << u"Musical: a song"_s << false;
    QTest::addRow("label later in the line") << u"my Music: yes"_s << false;
    QTest::addRow("a lyric") << u"夢を見た"_s << false;
}

void TestPreparedLyrics::creditLines()
{
    QFETCH(QString, line);
    QFETCH(bool, credit);
    QCOMPARE(isCreditLine(line), credit);
}

void TestPreparedLyrics::plain()
{
    const QString text = u"first\r\n\nthird\rstill third\n"_s;
    const PreparedLyrics prepared = prepareLyrics(LyricsDoc::plain(text, 3));
    QVERIFY(!prepared.timed);
    QCOMPARE(*prepared.plain, (QStringList { u"first"_s, QString(), u"third\rstill third"_s, QString() }));
    QCOMPARE(prepared.detected, guessLanguage(text));
    QCOMPARE(prepareLyrics(LyricsDoc::plain(u"사랑 노래"_s, 3)).detected, u"ko"_s);
}

void TestPreparedLyrics::withoutText_data()
{
    QTest::addColumn<LyricsDoc>("doc");
    QTest::addRow("instrumental") << LyricsDoc::instrumental();
    QTest::addRow("none") << LyricsDoc::none();
}

void TestPreparedLyrics::withoutText()
{
    QFETCH(LyricsDoc, doc);
    const PreparedLyrics prepared = prepareLyrics(doc);
    QVERIFY(!prepared.timed);
    QVERIFY(!prepared.plain);
    QCOMPARE(prepared.detected, u"en"_s);
}

void TestPreparedLyrics::json()
{
    const PreparedLyrics prepared = prepareLyrics(LyricsDoc::synced(u"[00:01.00]Hi\n[00:01.50]\n"_s, u"import"_s));
    QCOMPARE(QString::fromStdString(prepared.toJson().dump()),
        uR"({"timed":[{"start":1.0,"end":1.45,"text":"Hi","segs":[{"text":"Hi","a":1.0,"b":1.45}]}],"plain":null,"detected":"en"})"_s);
}

void TestPreparedLyrics::demoSong()
{
    const ParsedLrc parsed = parseLrc(demoSongLrc());
    QCOMPARE(parsed.meta.value(u"ti"_s), demosong::title.toString());
    QCOMPARE(parsed.meta.value(u"ar"_s), demosong::artist.toString());
    QCOMPARE(parsed.meta.size(), 2);

    const QList<double> times { 2.0, 8.0, 14.0, 19.8, 25.6, 31.8, 38.0, 42.2, 48.0 };
    QCOMPARE(parsed.lines.size(), times.size());
    for (qsizetype i = 0; i < times.size(); ++i) {
        QCOMPARE(parsed.lines[i].t, times[i]);
        const bool last = i + 1 == times.size();
        QCOMPARE(parsed.lines[i].text.isEmpty(), last);
        // Short enough for one display row.
        QVERIFY(parsed.lines[i].text.size() <= 16);
        if (!last)
            QCOMPARE(guessLanguage(parsed.lines[i].text), u"ja"_s);
    }

    const PreparedLyrics prepared = prepareLyrics(LyricsDoc::synced(demoSongLrc(), u"demo"_s));
    QCOMPARE(prepared.timed->size(), 8);
    QCOMPARE(prepared.detected, u"ja"_s);
    // The blank line at 48 s ends the last sung line, which ends before the song does.
    QCOMPARE(prepared.timed->last().end, 47.95);
    QVERIFY(prepared.timed->last().end < demosong::duration);
}

void TestPreparedLyrics::lyricsDocRef_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasRef");
    QTest::addColumn<qint64>("ref");

    QTest::addRow("integer") << QByteArray(R"({"kind":"plain","text":"x","origin":"lrclib","ref":42})") << true
                             << qint64(42);
    QTest::addRow("float") << QByteArray(R"({"kind":"plain","text":"x","origin":"lrclib","ref":42.0})") << true
                           << qint64(42);
    QTest::addRow("too large") << QByteArray(R"({"kind":"plain","text":"x","origin":"lrclib","ref":1e300})") << false
                               << qint64(0);
    QTest::addRow("not for imports") << QByteArray(R"({"kind":"synced","lrc":"x","origin":"import","ref":5})") << false
                                     << qint64(0);
}

void TestPreparedLyrics::lyricsDocRef()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, hasRef);
    QFETCH(qint64, ref);

    const std::optional<LyricsDoc> doc = LyricsDoc::fromJson(parseJson(json));
    QVERIFY(doc);
    QCOMPARE(doc->ref.has_value(), hasRef);
    if (hasRef)
        QCOMPARE(*doc->ref, ref);
}

QTEST_GUILESS_MAIN(TestPreparedLyrics)
#include "tst_preparedlyrics.moc"
