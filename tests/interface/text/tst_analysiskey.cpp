// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/text/analysiskey.h"

#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

// Pins down how lyric lines are cleaned and turned into a cache-style key: normalizeLine tidies
// one text, prepareAnalysisLines applies that to a list while dropping duplicates and unusable
// entries, and analysisKeyJson and analysisKey are held to exact expected output. Line is a
// minimal element with a text member, used to show that prepareAnalysisLines takes lists of such
// structs as well as string lists.
struct Line {
    QString text;
};

} // namespace

class TestAnalysisKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizeLine_data();
    void normalizeLine();
    void prepareAnalysisLines();
    void keyExample();
    void keyEscapes_data();
    void keyEscapes();
};

void TestAnalysisKey::normalizeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("normalized");

    QTest::addRow("blanks and ideographic space") << u"  a\u3000 b  "_s << u"a b"_s;
    // The letter e followed by a combining acute accent becomes the single character é.
    QTest::addRow("composed") << u"cafe\u0301"_s << u"café"_s;
    QTest::addRow("controls and line separators") << u"\ta\r\n\u2028b\u000B"_s << u"a b"_s;
    // The mark at the start is trimmed away, while the one between the letters turns into a plain
    // space.
    QTest::addRow("byte-order mark is white space") << u"\uFEFFa\uFEFFb"_s << u"a b"_s;
    QTest::addRow("next line is not") << u"a\u0085b"_s << u"a\u0085b"_s;
    QTest::addRow("zero-width space is not") << u"a\u200Bb"_s << u"a\u200Bb"_s;
    QTest::addRow("only blanks") << u" \u00A0\u202F "_s << QString();
    // Only canonical composition is applied; half-width katakana would change under a
    // compatibility form.
    QTest::addRow("compatibility forms stay") << u"ｶﾞ"_s << u"ｶﾞ"_s;
}

void TestAnalysisKey::normalizeLine()
{
    QFETCH(QString, line);
    QFETCH(QString, normalized);
    QCOMPARE(vell::normalizeLine(line), normalized);
}

void TestAnalysisKey::prepareAnalysisLines()
{
    QStringList repeated;
    for (int i = 0; i < 300; ++i)
        repeated << u"line %1"_s.arg(i % 40);
    // i % 40 yields forty different texts, each seen seven or eight times; the first sighting
    // decides the order.
    const QStringList forty = vell::prepareAnalysisLines(repeated);
    QCOMPARE(forty.size(), 40);
    QCOMPARE(forty.first(), u"line 0"_s);
    QCOMPARE(forty.last(), u"line 39"_s);

    QStringList distinct;
    for (int i = 0; i < 200; ++i)
        distinct << u"line %1"_s.arg(i);
    const QStringList first150 = vell::prepareAnalysisLines(distinct);
    QCOMPARE(first150.size(), 150);
    QCOMPARE(first150.last(), u"line 149"_s);

    // Normalised before comparing; empty and over-long texts dropped, order kept.
    const QList<Line> lines { { u" b  a"_s }, { u"  "_s }, { QString(201, u'x') }, { u"b a"_s }, { QString(200, u'y') },
        { u"c"_s } };
    // " b  a" becomes "b a", which makes the fourth entry a duplicate; the blank one becomes
    // empty, 201 characters are too many and 200 are still allowed.
    QCOMPARE(vell::prepareAnalysisLines(lines), (QStringList { u"b a"_s, QString(200, u'y'), u"c"_s }));
}

void TestAnalysisKey::keyExample()
{
    const QStringList lines { u"abc"_s };
    const QByteArray json = analysisKeyJson(u"ja", u"en", lines);
    // Compared byte for byte, so the order of the fields and the absence of spaces are part of the
    // contract.
    QCOMPARE(json, QByteArray(R"({"v":1,"lang":"ja","gloss":"en","lines":["abc"]})"));
    QCOMPARE(json.size(), 48);
    QCOMPARE(analysisKey(u"ja", u"en", lines), u"7cb173e0403bb8c1fd3f9462b98f6b2068c22b1a0ada6a9c4660a35920e08532"_s);
}

void TestAnalysisKey::keyEscapes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("json");

    QTest::addRow("quote and backslash") << u"a\"b\\c"_s << QByteArray(R"("a\"b\\c")");
    QTest::addRow("short escapes") << u"\b\t\n\f\r"_s << QByteArray(R"("\b\t\n\f\r")");
    QTest::addRow("other controls") << u"\u0000\u0001\u000B\u001F"_s << QByteArray(R"("\u0000\u0001\u000b\u001f")");
    QTest::addRow("delete and slash as they are") << u"\u007F/"_s << QByteArray("\"\x7F/\"");
    QTest::addRow("non-ASCII as UTF-8") << u"夢é😀\u2028"_s
                                        << QByteArray("\"\xE5\xA4\xA2\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA8\"");
}

void TestAnalysisKey::keyEscapes()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, json);
    // The json column holds just the quoted string; the text around it is the same for each row.
    QCOMPARE(analysisKeyJson(u"ja", u"zh-TW", { line }),
        QByteArray(R"({"v":1,"lang":"ja","gloss":"zh-TW","lines":[)") + json + "]}");
}

QTEST_GUILESS_MAIN(TestAnalysisKey)
#include "tst_analysiskey.moc"
