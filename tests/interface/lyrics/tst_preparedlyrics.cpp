// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/languageguess.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/lyrics/preparedlyrics.h"

#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

class TestPreparedLyrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void synced();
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
