// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lrc.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

constexpr double s = 1; // seconds, for readable times
constexpr double min = 60;

using Words = QList<LrcWord>;

// Times from a decimal text are compared with a tolerance of far below a millisecond.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

QString describe(const LrcLine &line)
{
    return QString::fromStdString(line.toJson().dump());
}

} // namespace

class TestLrc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineTags_data();
    void lineTags();
    void words_data();
    void words();
    void stackedTagsRepeatWords();
    void metadata_data();
    void metadata();
    void offset_data();
    void offset();
    void breaksAndByteOrderMark();
    void timesAreTheNearestDoubles();
    void sortKeepsFileOrderOnEqualTimes_data();
    void sortKeepsFileOrderOnEqualTimes();
    void looksLikeLrc_data();
    void looksLikeLrc();
    void invalidUtf8IsReplaced();
    void textsAreIndependentStrings();
    void everyTextIsTerminated_data();
    void everyTextIsTerminated();
};

void TestLrc::lineTags_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QStringList>("texts");

    QTest::addRow("fraction of one digit")
        << u"[01:02.5]x"_s << QList<double> { 1 * min + 2.5 * s } << QStringList { u"x"_s };
    QTest::addRow("colon before fraction") << u"[01:02:50]x"_s << QList<double> { 62.5 } << QStringList { u"x"_s };
    QTest::addRow("fraction of three digits") << u"[01:02.050]x"_s << QList<double> { 62.05 } << QStringList { u"x"_s };
    QTest::addRow("single digits") << u"[1:2]x"_s << QList<double> { 62 } << QStringList { u"x"_s };
    QTest::addRow("seconds above 59 add") << u"[00:75.00]x"_s << QList<double> { 75 } << QStringList { u"x"_s };
    QTest::addRow("largest value") << u"[999:99.999]x"_s << QList<double> { 999 * min + 99.999 }
                                   << QStringList { u"x"_s };
    QTest::addRow("text trimmed") << u"  [00:01.00]   a  b \t"_s << QList<double> { 1 } << QStringList { u"a  b"_s };
    QTest::addRow("alone is a blank line") << u"[00:10.00]"_s << QList<double> { 10 } << QStringList { QString() };
    QTest::addRow("stacked tags") << u"[00:10.00][00:40.00]text"_s << QList<double> { 10, 40 }
                                  << QStringList { u"text"_s, u"text"_s };
    QTest::addRow("bracketed text after the tags is text")
        << u"[00:01.00]a [chorus] [ar:x] [1:2:3:4] [00:02.] b"_s << QList<double> { 1 }
        << QStringList { u"a [chorus] [ar:x] [1:2:3:4] [00:02.] b"_s };

    const QStringList none;
    QTest::addRow("untagged text") << u"just words"_s << QList<double> {} << none;
    QTest::addRow("four digits of minutes") << u"[1000:00]x"_s << QList<double> {} << none;
    QTest::addRow("three digits of seconds") << u"[00:123]x"_s << QList<double> {} << none;
    QTest::addRow("four digits of fraction") << u"[00:01.1234]x"_s << QList<double> {} << none;
    QTest::addRow("separator without fraction") << u"[00:01.]x"_s << QList<double> {} << none;
    QTest::addRow("no minutes") << u"[:01]x"_s << QList<double> {} << none;
    QTest::addRow("comma") << u"[00:01,50]x"_s << QList<double> {} << none;
    QTest::addRow("full-width digits") << u"[０１:０２]x"_s << QList<double> {} << none;
    QTest::addRow("word tag only") << u"<00:01.00>x"_s << QList<double> {} << none;
    QTest::addRow("unclosed") << u"[00:01.00"_s << QList<double> {} << none;
}

void TestLrc::lineTags()
{
    QFETCH(QString, input);
    QFETCH(QList<double>, times);
    QFETCH(QStringList, texts);

    const ParsedLrc parsed = parseLrc(input);
    QCOMPARE(parsed.lines.size(), times.size());
    for (qsizetype i = 0; i < times.size(); ++i) {
        QVERIFY2(near(parsed.lines[i].t, times[i]), qPrintable(describe(parsed.lines[i])));
        QCOMPARE(parsed.lines[i].text, texts[i]);
        QVERIFY(!parsed.lines[i].words);
        QVERIFY(!parsed.lines[i].wordsEnd);
    }
}

void TestLrc::words_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Words>("words");
    QTest::addColumn<double>("wordsEnd"); // NaN: absent

    const double absent = qQNaN();
    QTest::addRow("word tags with an end")
        << u"[00:10.00]<00:10.00>Hel<00:10.40>lo <00:10.90>world<00:12.00>"_s << u"Hello world"_s
        << Words { { 10.0, u"Hel"_s }, { 10.4, u"lo "_s }, { 10.9, u"world"_s } } << 12.0;
    QTest::addRow("text before the first word tag") << u"[00:10.00]Intro <00:11.00>word"_s << u"Intro word"_s
                                                    << Words { { 10.0, u"Intro "_s }, { 11.0, u"word"_s } } << absent;
    QTest::addRow("leading text trimmed, one space appended")
        << u"[00:10.00]  Intro\t<00:11.00>word"_s << u"Intro word"_s
        << Words { { 10.0, u"Intro "_s }, { 11.0, u"word"_s } } << absent;
    QTest::addRow("all word tags empty") << u"[00:10.00]<00:11.00><00:12.00>"_s << QString() << Words {} << 12.0;
    // The rule for empty word tags drops them; text before them still makes a word.
    QTest::addRow("text before empty word tags")
        << u"[00:10.00]Intro <00:11.00>"_s << u"Intro"_s << Words { { 10.0, u"Intro"_s } } << 11.0;
    QTest::addRow("blank word in the middle is dropped") << u"[00:10.00]<00:10.00>a<00:10.50>  <00:11.00>b"_s << u"ab"_s
                                                         << Words { { 10.0, u"a"_s }, { 11.0, u"b"_s } } << absent;
    QTest::addRow("last kept word loses trailing blanks")
        << u"[00:10.00]<00:10.00>a <00:11.00>b \u3000<00:12.00>  "_s << u"a b"_s
        << Words { { 10.0, u"a "_s }, { 11.0, u"b"_s } } << 12.0;
    QTest::addRow("word keeps leading blank") << u"[00:10.00]<00:10.00> a<00:11.00> b"_s << u"a b"_s
                                              << Words { { 10.0, u" a"_s }, { 11.0, u" b"_s } } << absent;
    QTest::addRow("invalid word tag is text") << u"[00:10.00]<00:10.00>a<1:2:3:4>b<00:11.00>c"_s << u"a<1:2:3:4>bc"_s
                                              << Words { { 10.0, u"a<1:2:3:4>b"_s }, { 11.0, u"c"_s } } << absent;
    QTest::addRow("lone angle bracket") << u"[00:10.00]<<00:10.50>x"_s << u"< x"_s
                                        << Words { { 10.0, u"< "_s }, { 10.5, u"x"_s } } << absent;
    // Square-bracket stamps after the line tags are word times too.
    QTest::addRow("one stamp per syllable")
        << u"[00:12.00]Some[00:12.40]where[00:12.90] over"_s << u"Somewhere over"_s
        << Words { { 12.0, u"Some"_s }, { 12.4, u"where"_s }, { 12.9, u" over"_s } } << absent;
    QTest::addRow("syllable stamp after a blank") << u"[00:12.00]Some [00:12.40]thing[00:13.00]"_s << u"Some thing"_s
                                                  << Words { { 12.0, u"Some "_s }, { 12.4, u"thing"_s } } << 13.0;
    QTest::addRow("blank between line tags: the second is a word time")
        << u"[00:05.00] [00:09.00]x"_s << u"x"_s << Words { { 9.0, u"x"_s } } << absent;
    QTest::addRow("stamp later in the line")
        << u"[00:01.00]a [00:02.00]b"_s << u"a b"_s << Words { { 1.0, u"a "_s }, { 2.0, u"b"_s } } << absent;
    QTest::addRow("both kinds in one line") << u"[00:10.00]<00:10.00>a[00:11.00]b<00:12.00>"_s << u"ab"_s
                                            << Words { { 10.0, u"a"_s }, { 11.0, u"b"_s } } << 12.0;
    // An angle tag keeps the blank it always had after leading text.
    QTest::addRow("text right before an angle tag") << u"[00:10.00]Intro<00:11.00>word"_s << u"Intro word"_s
                                                    << Words { { 10.0, u"Intro "_s }, { 11.0, u"word"_s } } << absent;
    QTest::addRow("word times out of order kept")
        << u"[00:10.00]<00:12.00>a<00:11.00>b"_s << u"ab"_s << Words { { 12.0, u"a"_s }, { 11.0, u"b"_s } } << absent;
}

void TestLrc::words()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(Words, words);
    QFETCH(double, wordsEnd);

    const ParsedLrc parsed = parseLrc(input);
    QCOMPARE(parsed.lines.size(), 1);
    const LrcLine &line = parsed.lines.front();
    QCOMPARE(line.text, text);
    QVERIFY(line.words);
    QCOMPARE(*line.words, words);
    QCOMPARE(line.wordsEnd.has_value(), !std::isnan(wordsEnd));
    if (line.wordsEnd)
        QCOMPARE(*line.wordsEnd, wordsEnd);
}

void TestLrc::stackedTagsRepeatWords()
{
    const ParsedLrc parsed = parseLrc(u"[00:10.00][00:40.00]<00:10.00>a <00:10.50>b<00:11.00>"_s);
    QCOMPARE(parsed.lines.size(), 2);
    const LrcLine &later = parsed.lines[1];
    QCOMPARE(later.t, 40.0);
    QCOMPARE(later.text, u"a b"_s);
    QCOMPARE(*later.words, (Words { { 40.0, u"a "_s }, { 40.5, u"b"_s } }));
    QCOMPARE(*later.wordsEnd, 41.0);
    QCOMPARE(*parsed.lines[0].words, (Words { { 10.0, u"a "_s }, { 10.5, u"b"_s } }));

    // Each copy takes its own tag's time: equal tags stay equal after the offset, and the sort
    // keeps their file order.
    const ParsedLrc tie = parseLrc(u"[offset:1000]\n[01:21.267][00:10.207]text\n[00:10.207]other\n"_s);
    QCOMPARE(tie.lines.size(), 3);
    QCOMPARE(tie.lines[0].text, u"text"_s);
    QCOMPARE(tie.lines[1].text, u"other"_s);
    QCOMPARE(tie.lines[0].t, tie.lines[1].t);
    QCOMPARE(tie.lines[0].t, 10.207 - 1.0);
    QCOMPARE(tie.lines[2].t, 81.267 - 1.0);
}

void TestLrc::metadata_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("meta"); // name, value, name, value…
    QTest::addColumn<int>("lines");

    QTest::addRow("trimmed value") << u"[ti:  Hello  ]"_s << QStringList { u"ti"_s, u"Hello"_s } << 0;
    QTest::addRow("name lower-cased") << u"[AR:Someone]"_s << QStringList { u"ar"_s, u"Someone"_s } << 0;
    QTest::addRow("hash name") << u"[#:made by hand]"_s << QStringList { u"#"_s, u"made by hand"_s } << 0;
    QTest::addRow("value up to the final bracket") << u"[ti:a:b]c]"_s << QStringList { u"ti"_s, u"a:b]c"_s } << 0;
    QTest::addRow("empty value") << u"[ti:]"_s << QStringList { u"ti"_s, QString() } << 0;
    QTest::addRow("later tag wins") << u"[ti:one]\n[TI:two]"_s << QStringList { u"ti"_s, u"two"_s } << 0;
    QTest::addRow("time-like value") << u"[length:3:45]"_s << QStringList { u"length"_s, u"3:45"_s } << 0;
    QTest::addRow("metadata before time tags")
        << u"[ar:Someone]\n[00:01.00]x"_s << QStringList { u"ar"_s, u"Someone"_s } << 1;
    QTest::addRow("digit in the name") << u"[a1:x]"_s << QStringList {} << 0;
    QTest::addRow("text after the bracket") << u"[ar:Someone] hi"_s << QStringList {} << 0;
    QTest::addRow("blank in the name") << u"[a r:x]"_s << QStringList {} << 0;
}

void TestLrc::metadata()
{
    QFETCH(QString, input);
    QFETCH(QStringList, meta);
    QFETCH(int, lines);

    const ParsedLrc parsed = parseLrc(input);
    QMap<QString, QString> expected;
    for (qsizetype i = 0; i + 1 < meta.size(); i += 2)
        expected.insert(meta[i], meta[i + 1]);
    QCOMPARE(parsed.meta, expected);
    QCOMPARE(parsed.lines.size(), lines);
}

void TestLrc::offset_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<double>("shift");

    QTest::addRow("positive comes earlier") << u"[offset:+500]"_s << -0.5;
    QTest::addRow("negative comes later") << u"[offset:-250]"_s << 0.25;
    QTest::addRow("not a number") << u"[offset:abc]"_s << 0.0;
    QTest::addRow("number then text") << u"[offset:12ms]"_s << 0.0;
    QTest::addRow("zero") << u"[offset:0]"_s << 0.0;
    QTest::addRow("empty") << u"[offset:]"_s << 0.0;
    QTest::addRow("infinite") << u"[offset:inf]"_s << 0.0;
    QTest::addRow("fraction of a millisecond") << u"[offset:1.5]"_s << -0.0015;
    QTest::addRow("large shift makes negative times") << u"[offset:20000]"_s << -20.0;
}

void TestLrc::offset()
{
    QFETCH(QString, tag);
    QFETCH(double, shift);

    // The tag may come after the lines it moves.
    const ParsedLrc parsed = parseLrc(QString(u"[00:10.00]<00:10.00>a <00:11.00>b<00:12.00>\n"_s + tag));
    QCOMPARE(parsed.lines.size(), 1);
    const LrcLine &line = parsed.lines.front();
    QVERIFY2(near(line.t, 10 + shift), qPrintable(describe(line)));
    QVERIFY(near(line.words->at(0).t, 10 + shift));
    QVERIFY(near(line.words->at(1).t, 11 + shift));
    QVERIFY(near(*line.wordsEnd, 12 + shift));
}

void TestLrc::breaksAndByteOrderMark()
{
    const QString lf = u"[ti:T]\n[00:01.00]a\n\n  \n[00:02.00]b\n"_s;
    const ParsedLrc plain = parseLrc(lf);
    QCOMPARE(plain.lines.size(), 2);

    QCOMPARE(parseLrc(QString(u"\uFEFF"_s + lf)).lines, plain.lines);
    QCOMPARE(parseLrc(QString(u"\uFEFF"_s + lf)).meta, plain.meta);
    QString crlf = lf;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    QCOMPARE(parseLrc(crlf).lines, plain.lines);

    // Only one mark, only at the very start.
    QVERIFY(parseLrc(u"\uFEFF\uFEFF[00:01.00]a"_s).lines.isEmpty());

    // A lone carriage return does not break a line of a text with line feeds.
    const ParsedLrc lone = parseLrc(u"[00:01.00]a\r[00:02.00]b\n[00:03.00]c"_s);
    QCOMPARE(lone.lines.size(), 2);
    QCOMPARE(lone.lines.front().text, u"a b"_s); // the stamp after it is a word time

    // A text without any line feed (an old Mac file) breaks at carriage returns.
    QString cr = lf;
    cr.replace(u"\n"_s, u"\r"_s);
    QCOMPARE(parseLrc(cr).lines, plain.lines);
    QCOMPARE(parseLrc(cr).meta, plain.meta);
    QVERIFY(vell::looksLikeLrc(u"title\r  [00:01.00]x"_s));
    QCOMPARE(splitLrcLines(u"a\r\rb"_s), (QStringList { u"a"_s, QString(), u"b"_s }));
    QCOMPARE(splitLrcLines(u"a\rb\r\nc"_s), (QStringList { u"a\rb"_s, u"c"_s }));
}

// Every written time reads as the double nearest its decimal, double(ms) / 1000.0 exactly: all
// times of the first 20 s (where the sum of seconds and fraction is most often a unit off), a
// stride through the rest of the range, and the largest time a tag can write.
void TestLrc::timesAreTheNearestDoubles()
{
    QList<qint64> all;
    for (qint64 ms = 0; ms < 20'000; ++ms)
        all << ms;
    for (qint64 ms = 20'000; ms < 60'000'000; ms += 4999)
        all << ms;
    all << 59'999'999 << 59'940'000 << 1'024'000 << 2'048'000;
    QString text;
    for (const qint64 ms : std::as_const(all)) {
        text += u"[%1:%2.%3]x\n"_s.arg(ms / 60'000, 2, 10, QChar(u'0'))
                    .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
                    .arg(ms % 1000, 3, 10, QChar(u'0'));
    }
    text += u"[999:99.999]x\n[00:07]x\n[00:07.5]x\n[0:07:25]x\n"_s;
    all << (999 * 60 + 99) * 1000 + 999 << 7000 << 7500 << 7250;
    const QList<LrcLine> lines = parseLrc(text).lines;
    QCOMPARE(lines.size(), all.size());
    std::sort(all.begin(), all.end());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].t != double(all[i]) / 1000.0)
            QFAIL(qPrintable(u"%1 ms read as %2"_s.arg(all[i]).arg(lines[i].t, 0, 'g', 17)));
    }
}

// Stacked lines come out as if each copy stood right after the line it copies, then sorted
// stably: both when the other lines are in order (the copies merge in) and when they are not.
void TestLrc::sortKeepsFileOrderOnEqualTimes_data()
{
    QTest::addColumn<QString>("lrc");
    QTest::addColumn<QStringList>("order");
    QTest::addRow("lines out of order")
        << u"[00:05.00]b\n[00:01.00]a\n[00:05.00]c\n[00:03.00][00:05.00]d\n[00:05.000]e\n"_s
        << QStringList { u"a@1"_s, u"d@3"_s, u"b@5"_s, u"c@5"_s, u"d@5"_s, u"e@5"_s };
    QTest::addRow("lines in order, copies merge in")
        << u"[00:01.00][00:05.00]a\n[00:02.00]b\n[00:03.00][00:05.00][00:05.00]c\n[00:05.00]d\n"
           u"[00:06.00][00:05.00][00:00.50]e\n[00:07.00]f\n"_s
        << QStringList { u"e@0.5"_s, u"a@1"_s, u"b@2"_s, u"c@3"_s, u"a@5"_s, u"c@5"_s, u"c@5"_s, u"d@5"_s, u"e@5"_s,
               u"e@6"_s, u"f@7"_s };
    QTest::addRow("copies shifted by the offset")
        << u"[offset:500]\n[00:02.00][00:01.00]x\n[00:01.50]y\n[00:01.00]z\n"_s
        << QStringList { u"x@0.5"_s, u"z@0.5"_s, u"y@1"_s, u"x@1.5"_s };
    QTest::addRow("copy last of all") << u"[00:09.00][00:01.00]a\n[00:02.00]b\n[00:09.00]c\n"_s
                                      << QStringList { u"a@1"_s, u"b@2"_s, u"a@9"_s, u"c@9"_s };
}

void TestLrc::sortKeepsFileOrderOnEqualTimes()
{
    QFETCH(QString, lrc);
    QFETCH(QStringList, order);
    QStringList got;
    for (const LrcLine &line : parseLrc(lrc).lines)
        got << line.text + u'@' + QString::number(line.t);
    QCOMPARE(got, order);
}

void TestLrc::looksLikeLrc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::addRow("tag on the third line, indented") << u"title\nby someone\n  [00:01.00]x"_s << true;
    QTest::addRow("only metadata") << u"[ti:Song]\n[ar:Someone]\n"_s << false;
    QTest::addRow("plain text") << u"la la la\nla"_s << false;
    QTest::addRow("tag not at the start") << u"x [00:01.00]"_s << false;
    QTest::addRow("blank timed line") << u"[00:01.00]"_s << true;
    QTest::addRow("ideographic space before the tag") << u"\u3000[1:2]x"_s << true;
    QTest::addRow("after a byte-order mark") << u"\uFEFF[00:01.00]x"_s << true;
    QTest::addRow("invalid tag") << u"[00:1x]a"_s << false;
    QTest::addRow("empty") << QString() << false;
}

void TestLrc::looksLikeLrc()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(vell::looksLikeLrc(text), expected);
}

void TestLrc::invalidUtf8IsReplaced()
{
    const ParsedLrc parsed = parseLrcUtf8(QByteArrayView("[00:01.00]a\xff\xfe"
                                                         "b\n[00:0\xc3"));
    QCOMPARE(parsed.lines.size(), 1);
    QCOMPARE(parsed.lines.front().text, u"a\uFFFD\uFFFDb"_s);
}

// Line and word texts of one parse share storage; each must still behave as a string of its own.
void TestLrc::textsAreIndependentStrings()
{
    QString first, second;
    QList<LrcWord> words;
    {
        QString input;
        for (int i = 0; i < 400; ++i) // more text than one shared block holds
            input += u"[00:%1.00]line number %1 with some words\n"_s.arg(i % 60, 2, 10, QChar(u'0'));
        input += u"[59:00.00]<59:00.00>a <59:01.00>b"_s;
        const ParsedLrc parsed = parseLrc(input);
        QCOMPARE(parsed.lines.size(), 401);
        first = parsed.lines.first().text;
        second = parsed.lines[1].text;
        words = *parsed.lines.last().words;
    }
    // The parse and its input are gone; the texts live on, terminated like any QString.
    QCOMPARE(first, u"line number 00 with some words"_s);
    QCOMPARE(first.utf16()[first.size()], u'\0');
    QCOMPARE(words[0].text, u"a "_s);
    QCOMPARE(words[0].text.utf16()[words[0].text.size()], u'\0');

    // Writing to one text leaves its neighbours alone.
    const QString before = second;
    first.append(u" and more text that would run into the next line"_s);
    first[0] = u'L';
    words[1].text.prepend(u"xx"_s);
    QCOMPARE(second, before);
    QCOMPARE(words[0].text, u"a "_s);
    QCOMPARE(words[1].text, u"xxb"_s);
    QVERIFY(first.startsWith(u"Line number 00"_s));

    // The last holder of a block may grow in place without harm.
    QString alone = parseLrc(u"[00:01.00]x\n[00:02.00]y"_s).lines.first().text;
    alone.append(QString(5000, u'z'));
    QCOMPARE(alone.size(), 5001);
    QCOMPARE(alone.front(), u'x');
}

// Texts end in place in storage shared with their neighbours: each must still read as exactly its
// own characters followed by a terminator, wherever it ends (on a tag, a blank it gained, a
// metadata colon, a carriage return, the end of the input).
void TestLrc::everyTextIsTerminated_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("texts"); // line texts and words in order, then metadata names and values

    QTest::newRow("word touching tags") << u"[00:01.00]a<00:02.00>b<00:03.00>"_s
                                        << QStringList { u"a b"_s, u"a "_s, u"b"_s };
    QTest::newRow("leading word gains a blank") << u"[00:01.00] Hello <00:02.00>world\r\n[00:03.00]end"_s
                                                << QStringList { u"Hello world"_s, u"Hello "_s, u"world"_s, u"end"_s };
    QTest::newRow("syllable stamps") << u"[00:12.00]Some[00:12.40]where[00:13.00]"_s
                                     << QStringList { u"Somewhere"_s, u"Some"_s, u"where"_s };
    QTest::newRow("metadata") << u"[Ti: Title ]\r\n[AR:x]\r\n[00:01.00]la\r\n"_s
                              << QStringList { u"la"_s, u"ar"_s, u"x"_s, u"ti"_s, u"Title"_s };
    QTest::newRow("text to the very end") << u"[00:01.00]one\n[00:02.00]two"_s << QStringList { u"one"_s, u"two"_s };
}

void TestLrc::everyTextIsTerminated()
{
    QFETCH(QString, input);
    QFETCH(QStringList, texts);
    ParsedLrc parsed = parseLrc(input);
    input = QString(input.size(), u'#'); // the parse keeps nothing of its input
    QStringList got;
    for (const LrcLine &line : std::as_const(parsed.lines)) {
        got << line.text;
        for (const LrcWord &w : line.words.value_or(QList<LrcWord>()))
            got << w.text;
    }
    for (auto it = parsed.meta.cbegin(); it != parsed.meta.cend(); ++it)
        got << it.key() << it.value();
    QCOMPARE(got, texts);
    for (const QString &text : std::as_const(got))
        QCOMPARE(text.utf16()[text.size()], u'\0');
}

QTEST_GUILESS_MAIN(TestLrc)
#include "tst_lrc.moc"
