// SPDX-License-Identifier: GPL-3.0-or-later
// Analyses from outside are bounded: a record over the bounds is refused whole, with its reason,
// and the largest record within them is read, merged and described for the display quickly.
#include "interface/learn/analysis.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

// A line of `length` units cut into one-unit tokens, each with a meaning of `gloss` units, and
// `spans` spans over every token.
Json lineJson(int length, int spans = 1, int gloss = 4)
{
    std::string text;
    Json tokens = Json::array();
    for (int i = 0; i < length; ++i) {
        const std::string t = i % 2 ? "b" : "a";
        text += t;
        tokens.push_back(Json { { "s", i }, { "e", i + 1 }, { "t", t }, { "k", "w" }, { "r", "あ" },
            { "g", std::string(size_t(gloss), 'm') } });
    }
    Json spanList = Json::array();
    for (int i = 0; i < spans; ++i)
        spanList.push_back(
            Json { { "k", "f" }, { "a", 0 }, { "b", std::max(0, length - 1) }, { "label", "ab" }, { "g", "x" } });
    return Json { { "text", text }, { "tokens", std::move(tokens) }, { "spans", std::move(spanList) }, { "tr", "t" } };
}

Json recordOf(Json lines)
{
    return Json { { "v", 1 }, { "lang", "ja" }, { "gloss", "en" }, { "lines", std::move(lines) } };
}

Json linesOf(int count, const Json &line)
{
    return Json::array_t(size_t(count), line);
}

} // namespace

class TestAnalysisBounds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refused_data();
    void refused();
    void largestAcceptedIsQuick();
};

void TestAnalysisBounds::refused_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("reason");

    QTest::addRow("more lines than are sent") << recordOf(linesOf(151, lineJson(2))) << u"151 lines, more than 150"_s;
    QTest::addRow("a line longer than is sent")
        << recordOf(linesOf(1, lineJson(201))) << u"a text \"text\" of 201 units, more than 200"_s;
    {
        Json line = lineJson(2);
        line["tokens"].push_back(Json { { "s", 2 }, { "e", 2 }, { "t", "" }, { "k", "s" } });
        QTest::addRow("more tokens than units") << recordOf(linesOf(1, line)) << u"3 tokens on a line of 2 units"_s;
    }
    {
        Json line = lineJson(2);
        line["tokens"][1]["e"] = 3;
        QTest::addRow("a token past the end")
            << recordOf(linesOf(1, line)) << u"a token ending at 3, after the line's 2 units"_s;
    }
    {
        Json line = lineJson(3);
        line["tokens"][1]["s"] = 0;
        QTest::addRow("overlapping tokens")
            << recordOf(linesOf(1, line)) << u"a token starting at 0, before the previous one ends at 1"_s;
    }
    QTest::addRow("more spans than tokens allow")
        << recordOf(linesOf(1, lineJson(2, 5))) << u"5 spans on a line of 2 tokens"_s;
    QTest::addRow("a long meaning") << recordOf(linesOf(1, lineJson(2, 1, 1001)))
                                    << u"a text \"g\" of 1001 units, more than 1000"_s;
    {
        Json record = recordOf(linesOf(1, lineJson(2)));
        record["lines"][0]["tr"] = std::string(5u << 20, 'x');
        QTest::addRow("a huge translation") << record << u"a text \"tr\" of 5242880 bytes"_s;
    }
    QTest::addRow("too much text in all")
        << recordOf(linesOf(150, lineJson(200, 1, 80))) << u"texts of more than 2097152 units in all"_s;
    {
        // A later bad line refuses the lines read before it too.
        Json lines = linesOf(3, lineJson(2));
        lines[2]["tokens"][0]["e"] = 99;
        QTest::addRow("the last line bad") << recordOf(std::move(lines)) << u"a token ending at 99"_s;
    }
}

void TestAnalysisBounds::refused()
{
    QFETCH(Json, record);
    QFETCH(QString, reason);
    QString refusal;
    QCOMPARE(Analysis::fromJson(record, &refusal), std::nullopt);
    QVERIFY2(refusal.startsWith(reason), qPrintable(refusal));
}

void TestAnalysisBounds::largestAcceptedIsQuick()
{
    // Every line as long as is sent, one token per unit, every span it may have over the whole
    // line: about 6 MB of JSON.
    const Json record = recordOf(linesOf(150, lineJson(200, 400, 30)));
    qInfo("%zu bytes of JSON", record.dump().size());
    QElapsedTimer clock;
    clock.start();
    QString refusal;
    const std::optional<Analysis> analysis = Analysis::fromJson(record, &refusal);
    QVERIFY2(analysis, qPrintable(refusal));
    QCOMPARE(analysis->lines.size(), 150);
    QCOMPARE(analysis->lines[0].tokens.size(), 200);
    QCOMPARE(analysis->lines[0].spans.size(), 400);
    const qint64 read = clock.restart();

    // One timed line of the song is the analysed text: the one line that takes it merges it.
    const QString text = analysis->lines[0].text;
    QList<TimedLine> timed;
    for (int i = 0; i < 150; ++i)
        timed.append(TimedLine { i * 4.0, i * 4.0 + 3, text, { TimedSeg { text, i * 4.0, i * 4.0 + 3 } } });
    const QList<TimedLine> merged = mergeAnalysis(timed, *analysis);
    QCOMPARE(merged[0].segs.size(), 200);
    QCOMPARE(merged[149].spans.size(), 400);
    Json lines = Json::array();
    for (const TimedLine &line : merged)
        lines.push_back(displayLineJson(line));
    QCOMPARE(lines[0]["spans"].size(), 400u);
    const qint64 shown = clock.elapsed();
    qInfo("read in %lld ms, merged and described in %lld ms", read, shown);
    // Generous for a slow, loaded host: each takes tens of milliseconds.
    QVERIFY(read < 3000);
    QVERIFY(shown < 3000);
}

QTEST_APPLESS_MAIN(TestAnalysisBounds)
#include "tst_analysisbounds.moc"
