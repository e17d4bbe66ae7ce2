// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/karaoke.h"

#include <QTest>

#include <cmath>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

using Units = QList<DisplayUnit>;
using Segs = QList<TimedSeg>;

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

LrcLine plain(double t, const QString &text)
{
    return { t, text, std::nullopt, std::nullopt };
}

LrcLine worded(double t, QList<LrcWord> words, std::optional<double> wordsEnd = std::nullopt)
{
    QString text;
    for (const LrcWord &w : words)
        text += w.text;
    return { t, text.trimmed(), std::move(words), wordsEnd };
}

QByteArray dump(const QList<TimedLine> &lines)
{
    Json j = Json::array();
    for (const TimedLine &line : lines)
        j.push_back(line.toJson());
    return QByteArray::fromStdString(j.dump());
}

} // namespace

class TestKaraoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runWeight_data();
    void runWeight();
    void displayUnits_data();
    void displayUnits();
    void plainLines_data();
    void plainLines();
    void wordTimedLines_data();
    void wordTimedLines();
    void blankLinesEndTheLineBefore();
    void sameTimeToleranceSkipsNearTies();
    void translationPairs();
    void segmentTextsAreIndependentStrings();
    void currentLine_data();
    void currentLine();
    void segmentProgress_data();
    void segmentProgress();
};

void TestKaraoke::runWeight_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<int>("weight");

    QTest::addRow("make") << u"make"_s << 1;
    QTest::addRow("table") << u"table"_s << 2;
    QTest::addRow("the") << u"the"_s << 1;
    QTest::addRow("queue") << u"queue"_s << 1;
    QTest::addRow("café") << u"café"_s << 2;
    QTest::addRow("2024") << u"2024"_s << 2;
    QTest::addRow("привет") << u"привет"_s << 3;
    QTest::addRow("forever") << u"forever"_s << 3;
    QTest::addRow("upper case") << u"FOREVER"_s << 3;
    QTest::addRow("free: vowel before e") << u"free"_s << 1;
    QTest::addRow("smile: le stays") << u"smile"_s << 2;
    QTest::addRow("ye: too short to drop") << u"ye"_s << 1;
    QTest::addRow("no vowel") << u"hmm"_s << 1;
    QTest::addRow("apostrophe dropped") << u"don't"_s << 1;
    QTest::addRow("accented capital") << u"ÉCOLE"_s << 3;
    QTest::addRow("y is a vowel") << u"rhythm"_s << 1;
    QTest::addRow("one digit") << u"7"_s << 1;
    QTest::addRow("three digits round up") << u"123"_s << 2;
    QTest::addRow("astral letters count as one each") << u"𐐨𐐩𐐪"_s << 2;
    QTest::addRow("whole word text with blank") << u"lo "_s << 1;
    QTest::addRow("two words as one text") << u"hello world"_s << 3;
}

void TestKaraoke::runWeight()
{
    QFETCH(QString, run);
    QFETCH(int, weight);
    QCOMPARE(vell::runWeight(run), weight);
}

void TestKaraoke::displayUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Units>("units");

    QTest::addRow("latin words") << u"Hello world"_s << Units { { u"Hello "_s, 2 }, { u"world"_s, 1 } };
    QTest::addRow("han") << u"夢"_s << Units { { u"夢"_s, 1.5 } };
    QTest::addRow("small kana") << u"きゃっ"_s << Units { { u"き"_s, 1 }, { u"ゃ"_s, 0.5 }, { u"っ"_s, 0.5 } };
    QTest::addRow("prolonged sound mark")
        << u"ラーメン"_s << Units { { u"ラ"_s, 1 }, { u"ー"_s, 1 }, { u"メ"_s, 1 }, { u"ン"_s, 1 } };
    QTest::addRow("hangul") << u"사랑해"_s << Units { { u"사"_s, 1 }, { u"랑"_s, 1 }, { u"해"_s, 1 } };
    QTest::addRow("punctuation only") << u"…"_s << Units { { u"…"_s, 0 } };
    QTest::addRow("leading punctuation opens a unit") << u"「夢」"_s << Units { { u"「"_s, 0 }, { u"夢」"_s, 1.5 } };
    QTest::addRow("mixed scripts") << u"abc夢def"_s << Units { { u"abc"_s, 1 }, { u"夢"_s, 1.5 }, { u"def"_s, 1 } };
    QTest::addRow("apostrophes join a run")
        << u"rock’n’roll I'm"_s << Units { { u"rock’n’roll "_s, 2 }, { u"I'm"_s, 1 } };
    QTest::addRow("astral han") << u"𠮷野"_s << Units { { u"𠮷"_s, 1.5 }, { u"野"_s, 1.5 } };
    QTest::addRow("emoji before a word") << u"😀 hi"_s << Units { { u"😀 "_s, 0 }, { u"hi"_s, 1 } };
    QTest::addRow("digits") << u"1, 2, 3!"_s << Units { { u"1, "_s, 1 }, { u"2, "_s, 1 }, { u"3!"_s, 1 } };
    QTest::addRow("marks split a run") << u"ab\u0301c"_s << Units { { u"ab\u0301"_s, 1 }, { u"c"_s, 1 } };
    QTest::addRow("empty") << QString() << Units {};
}

void TestKaraoke::displayUnits()
{
    QFETCH(QString, text);
    QFETCH(Units, units);
    QCOMPARE(vell::displayUnits(text), units);
    double total = 0;
    for (const DisplayUnit &u : units)
        total += u.weight;
    QCOMPARE(textWeight(text), total);
}

void TestKaraoke::plainLines_data()
{
    QTest::addColumn<QList<LrcLine>>("lines");
    QTest::addColumn<double>("end"); // of the first timed line
    QTest::addColumn<QList<double>>("bounds"); // a of each segment, then the last b

    QTest::addRow("han, next line 2 s later")
        << QList<LrcLine> { plain(10, u"夢"_s), plain(12, u"x"_s) } << 10.93 << QList<double> { 10, 10.93 };
    QTest::addRow("shared out by weight, cut by the next line") << QList<LrcLine> { plain(5, u"Hello world"_s),
        plain(6, u"x"_s) } << 5.95 << QList<double> { 5, 5 + 0.95 * 2 / 3, 5.95 };
    QTest::addRow("minimum length wins over the next line")
        << QList<LrcLine> { plain(5, u"Hello world"_s), plain(5.1, u"x"_s) } << 5.3 << QList<double> { 5, 5.2, 5.3 };
    QTest::addRow("weight 0 counts as 1") << QList<LrcLine> { plain(3, u"…"_s) } << 3.72 << QList<double> { 3, 3.72 };
    QTest::addRow("last line ends within 8 s")
        << QList<LrcLine> { plain(0, QString(40, QChar(u'夢'))) } << 8.0 << QList<double> {};
    QTest::addRow("zero weight unit takes no time")
        << QList<LrcLine> { plain(0, u"「夢"_s) } << 0.93 << QList<double> { 0, 0, 0.93 };
}

void TestKaraoke::plainLines()
{
    QFETCH(QList<LrcLine>, lines);
    QFETCH(double, end);
    QFETCH(QList<double>, bounds);

    const QList<TimedLine> timed = buildTimedLines(lines);
    QCOMPARE(timed.size(), lines.size());
    const TimedLine &first = timed.front();
    QCOMPARE(first.start, lines.front().t);
    QVERIFY2(near(first.end, end), dump(timed));
    QString joined;
    for (const TimedSeg &seg : first.segs) {
        QVERIFY(seg.b >= seg.a);
        joined += seg.text;
    }
    QCOMPARE(joined, first.text);
    QCOMPARE(first.segs.last().b, first.end);
    if (bounds.isEmpty())
        return;
    QCOMPARE(first.segs.size(), bounds.size() - 1);
    for (qsizetype k = 0; k < first.segs.size(); ++k) {
        QVERIFY2(near(first.segs[k].a, bounds[k]), dump(timed));
        QVERIFY2(near(first.segs[k].b, bounds[k + 1]), dump(timed));
    }
}

void TestKaraoke::wordTimedLines_data()
{
    QTest::addColumn<QList<LrcLine>>("lines");
    QTest::addColumn<Segs>("segs"); // of the first timed line

    QTest::addRow("open last word gets its natural length") << QList<LrcLine> { worded(20, { { 20, u"forever"_s } }),
        plain(30.05, u"x"_s) } << Segs { { u"forever"_s, 20, 21.26 } };
    QTest::addRow("natural length at least 0.35 s")
        << QList<LrcLine> { worded(20, { { 20, u"a"_s } }) } << Segs { { u"a"_s, 20, 20.42 } };
    QTest::addRow("end of words given") << QList<LrcLine> {
        worded(10, { { 10, u"Hel"_s }, { 10.4, u"lo "_s }, { 10.9, u"world"_s } }, 12.0)
    } << Segs { { u"Hel"_s, 10, 10.4 }, { u"lo "_s, 10.4, 10.9 }, { u"world"_s, 10.9, 12 } };
    QTest::addRow("words cut by the next line")
        << QList<LrcLine> { worded(10, { { 10, u"a "_s }, { 11, u"b"_s } }, 13.0), plain(10.5, u"x"_s) }
        << Segs { { u"a "_s, 10, 10.45 }, { u"b"_s, 11, 11 } };
    QTest::addRow("word times out of order never run backwards")
        << QList<LrcLine> { worded(10, { { 12, u"a"_s }, { 11, u"b"_s } }, 11.5) }
        << Segs { { u"a"_s, 12, 12 }, { u"b"_s, 11, 11.5 } };
}

void TestKaraoke::wordTimedLines()
{
    QFETCH(QList<LrcLine>, lines);
    QFETCH(Segs, segs);

    const QList<TimedLine> timed = buildTimedLines(lines);
    const TimedLine &first = timed.front();
    QCOMPARE(first.text, lines.front().text);
    QCOMPARE(first.segs.size(), segs.size());
    for (qsizetype k = 0; k < segs.size(); ++k) {
        QCOMPARE(first.segs[k].text, segs[k].text);
        QVERIFY2(near(first.segs[k].a, segs[k].a) && near(first.segs[k].b, segs[k].b), dump(timed));
    }
    QCOMPARE(first.end, first.segs.last().b);
}

void TestKaraoke::blankLinesEndTheLineBefore()
{
    const QList<LrcLine> lines { plain(42.2, QString(20, QChar(u'夢'))), plain(48, QString()), plain(49, u"  "_s),
        worded(50, {}, 51.0) };
    const QList<TimedLine> timed = buildTimedLines(lines);
    QCOMPARE(timed.size(), 1);
    QVERIFY(near(timed.front().end, 47.95));
}

void TestKaraoke::sameTimeToleranceSkipsNearTies()
{
    const QList<LrcLine> lines { plain(10, QString(20, QChar(u'夢'))), plain(10.005, u"b"_s), plain(14, u"c"_s) };
    const QList<TimedLine> timed = buildTimedLines(lines);
    QCOMPARE(timed.size(), 3);
    QVERIFY2(near(timed[0].end, 13.95), dump(timed));
    QVERIFY2(near(timed[1].end, 10.005 + 0.42 + 0.3), dump(timed));

    // Unsorted input still finds the first later line in list order.
    const QList<TimedLine> unsorted
        = buildTimedLines({ plain(10, QString(20, QChar(u'夢'))), plain(20, u"b"_s), plain(12, u"c"_s) });
    QVERIFY2(near(unsorted[0].end, 19.95), dump(unsorted));
}

// Lines at exactly the time of a sung line ride on it as its translation; the timing is that of
// the sung line alone.
void TestKaraoke::translationPairs()
{
    const QList<TimedLine> pair = buildTimedLines({ plain(10, u"夢を見た"_s), plain(10, u"我做了一个梦"_s),
        plain(10, u"I had a dream"_s), plain(14, u"next"_s), plain(14, u"下一句"_s) });
    QCOMPARE(pair.size(), 2);
    QCOMPARE(pair[0].text, u"夢を見た"_s);
    QCOMPARE(pair[0].tr, u"我做了一个梦\nI had a dream"_s);
    QCOMPARE(pair[0].segs, buildTimedLines({ plain(10, u"夢を見た"_s), plain(14, u"next"_s) })[0].segs);
    QCOMPARE(pair[1].tr, u"下一句"_s);
    QVERIFY(dump(pair).contains(R"("tr":"下一句")"));

    // Blank lines do not sing: the first line with text does. A repeat of it is no translation.
    const QList<TimedLine> blankFirst = buildTimedLines(
        { plain(10, QString()), plain(10, u"sung"_s), plain(10, u" "_s), plain(10, u"sung"_s), plain(10, u"tr"_s) });
    QCOMPARE(blankFirst.size(), 1);
    QCOMPARE(blankFirst[0].text, u"sung"_s);
    QCOMPARE(blankFirst[0].tr, u"tr"_s);

    // A word-timed line keeps its words; its translation is the other line's text.
    const QList<TimedLine> worded2 = buildTimedLines(
        { worded(5, { { 5, u"a "_s }, { 5.5, u"b"_s } }, 6.0), worded(5, { { 5, u"x"_s }, { 5.2, u"y"_s } }) });
    QCOMPARE(worded2.size(), 1);
    QCOMPARE(worded2[0].segs.size(), 2);
    QCOMPARE(worded2[0].tr, u"xy"_s);

    // Without a pair no line carries one, and the JSON has no key for it.
    const QList<TimedLine> single = buildTimedLines({ plain(1, u"a"_s), plain(2, u"b"_s) });
    QVERIFY(single[0].tr.isEmpty() && single[1].tr.isEmpty());
    QVERIFY(!dump(single).contains("\"tr\""));
}

// One-character segments share storage with every other segment of that character; each must
// still behave as a string of its own, and outlive the lines it came from.
void TestKaraoke::segmentTextsAreIndependentStrings()
{
    QList<TimedSeg> segs;
    {
        const QList<TimedLine> timed = buildTimedLines({ plain(1, u"夢夢を見た"_s), plain(9, u"x"_s) });
        segs = timed[0].segs;
    }
    QCOMPARE(segs.size(), 5);
    QCOMPARE(segs[0].text, u"夢"_s);
    QCOMPARE(segs[0].text.utf16()[1], u'\0');
    segs[0].text.append(u'!');
    segs[1].text[0] = u'z';
    QCOMPARE(segs[0].text, u"夢!"_s);
    QCOMPARE(segs[1].text, u"z"_s);
    QCOMPARE(segs[2].text, u"を"_s);
    const QList<TimedLine> again = buildTimedLines({ plain(1, u"夢夢"_s) });
    QCOMPARE(again[0].segs[0].text, u"夢"_s);
    QCOMPARE(again[0].segs[1].text, u"夢"_s);

    // Longer segments, of plain and of word-timed lines, outlive the lines, the parse and the
    // timed list they came from, and change without touching each other.
    TimedSeg kept;
    QList<TimedSeg> words;
    {
        const ParsedLrc parsed = parseLrc(u"[00:01.00]Every step tonight\n[00:03.00]<00:03.00>Hold <00:03.50>on\n"_s);
        const QList<TimedLine> timed = buildTimedLines(parsed.lines);
        kept = timed[0].segs[1];
        words = timed[1].segs;
    }
    QCOMPARE(kept.text, u"step "_s);
    QCOMPARE(kept.text.utf16()[kept.text.size()], u'\0');
    kept.text.append(u"by step"_s);
    QCOMPARE(kept.text, u"step by step"_s);
    words[0].text[0] = u'F';
    QCOMPARE(words[0].text, u"Fold "_s);
    QCOMPARE(words[1].text, u"on"_s);
}

void TestKaraoke::currentLine_data()
{
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("index");

    const QList<double> two { 10, 14 };
    QTest::addRow("before the lead") << two << 9.8 << -1;
    QTest::addRow("within the lead") << two << 9.9 << 0;
    QTest::addRow("exactly at the lead") << two << 10 - karaoke::currentLineLead << 0;
    QTest::addRow("second within its lead") << two << 13.9 << 1;
    QTest::addRow("long after the end") << two << 100.0 << 1;
    QTest::addRow("first before the next lead") << two << 13.8 << 0;
    QTest::addRow("no lines") << QList<double> {} << 5.0 << -1;
    QTest::addRow("equal starts: the later one") << QList<double> { 10, 10, 14 } << 9.9 << 1;
    QTest::addRow("negative start") << QList<double> { -1, 3 } << -1.1 << 0;
}

void TestKaraoke::currentLine()
{
    QFETCH(QList<double>, starts);
    QFETCH(double, t);
    QFETCH(int, index);

    QList<TimedLine> lines;
    for (double start : starts)
        lines.append({ start, start + 1, u"x"_s, { { u"x"_s, start, start + 1 } } });
    QCOMPARE(currentLineIndex(lines, t), qsizetype(index));
}

void TestKaraoke::segmentProgress_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("progress");

    QTest::addRow("before") << 1.0 << 2.0 << 0.5 << 0.0;
    QTest::addRow("at the start") << 1.0 << 2.0 << 1.0 << 0.0;
    QTest::addRow("a quarter") << 1.0 << 2.0 << 1.25 << 0.25;
    QTest::addRow("at the end") << 1.0 << 2.0 << 2.0 << 1.0;
    QTest::addRow("after") << 1.0 << 2.0 << 3.0 << 1.0;
    QTest::addRow("empty segment, at it") << 1.0 << 1.0 << 1.0 << 0.0;
    QTest::addRow("empty segment, after it") << 1.0 << 1.0 << 1.001 << 1.0;
}

void TestKaraoke::segmentProgress()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, t);
    QFETCH(double, progress);
    QCOMPARE(vell::segmentProgress({ u"x"_s, a, b }, t), progress);
}

QTEST_GUILESS_MAIN(TestKaraoke)
#include "tst_karaoke.moc"
