// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/store/mergeanalysis.h"

#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

Token tok(const QString &t, const QString &k, const QString &r = {})
{
    return Token { 0, 0, t, k, r };
}

// Offsets filled in from the texts, as the service writes them.
QList<Token> placed(QList<Token> tokens)
{
    int at = 0;
    for (Token &t : tokens) {
        t.s = at;
        at += int(t.t.toUcs4().size());
        t.e = at;
    }
    return tokens;
}

TimedLine plainLine(double start, double end, const QString &text, const QString &tr = {})
{
    TimedLine line { start, end, text, { TimedSeg { text, start, end } } };
    line.tr = tr;
    return line;
}

const Span span { u"f"_s, 1, 3, u"朝が"_s, u"早晨"_s };

} // namespace

class TestMergeAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenWeight_data();
    void tokenWeight();
    void retimesTokens();
    void keepsOwnSegments_data();
    void keepsOwnSegments();
    void translation_data();
    void translation();
    void segmentParts_data();
    void segmentParts();
};

void TestMergeAnalysis::tokenWeight_data()
{
    QTest::addColumn<Token>("token");
    QTest::addColumn<double>("weight");

    QTest::addRow("blank") << tok(u"  "_s, u"s"_s) << 0.0;
    QTest::addRow("bracket") << tok(u"「"_s, u"x"_s) << 0.2;
    QTest::addRow("symbol with a reading") << tok(u"♪"_s, u"x"_s, u"おんぷ"_s) << 0.2;
    // By the reading: two kana, not one Han character (1.5).
    QTest::addRow("word by reading") << tok(u"朝"_s, u"w"_s, u"あさ"_s) << 2.0;
    QTest::addRow("particle by text") << tok(u"が"_s, u"p"_s) << 1.0;
    QTest::addRow("Latin word") << tok(u"table"_s, u"w"_s) << 2.0;
    // At least half a unit, whatever the text weighs.
    QTest::addRow("small kana") << tok(u"っ"_s, u"p"_s) << 0.5;
    QTest::addRow("word of punctuation") << tok(u"…"_s, u"w"_s) << 0.5;
}

void TestMergeAnalysis::tokenWeight()
{
    QFETCH(Token, token);
    QFETCH(double, weight);
    QCOMPARE(vell::tokenWeight(token), weight);
}

void TestMergeAnalysis::retimesTokens()
{
    // Weights 0.2 + 2 + 0 + 1 + 0.2 = 3.4 over 10..13.4: one second per unit.
    const QList<Token> tokens = placed({ tok(u"「"_s, u"x"_s), tok(u"朝"_s, u"w"_s, u"あさ"_s), tok(u" "_s, u"s"_s),
        tok(u"が"_s, u"p"_s), tok(u"」"_s, u"x"_s) });
    const Analysis analysis { 1, u"ja"_s, u"zh-TW"_s,
        { AnalysisLine { u"「朝 が」"_s, tokens, { span }, u"早晨來了"_s, u"\"asa ga\""_s } } };
    // Word times and the file's spacing give way to the tokens; the line keeps its start and end.
    TimedLine line { 10, 13.4, u"「朝\u3000が」 "_s,
        { TimedSeg { u"「朝\u3000"_s, 10, 11 }, TimedSeg { u"が」 "_s, 11, 13.4 } } };
    const TimedLine before = plainLine(1, 2, u"前"_s);

    const QList<TimedLine> merged = mergeAnalysis({ before, line }, analysis);
    QCOMPARE(merged.size(), 2);
    QCOMPARE(merged[0], before);
    const TimedLine &m = merged[1];
    QCOMPARE(m.start, 10.0);
    QCOMPARE(m.end, 13.4);
    QCOMPARE(m.text, u"「朝 が」"_s);
    QCOMPARE(m.tr, u"早晨來了"_s);
    QCOMPARE(m.ro, u"\"asa ga\""_s);
    QCOMPARE(m.spans, QList<Span> { span });
    const QList<std::pair<double, double>> times { { 10, 10.2 }, { 10.2, 12.2 }, { 12.2, 12.2 }, { 12.2, 13.2 },
        { 13.2, 13.4 } };
    QCOMPARE(m.segs.size(), tokens.size());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TimedSeg &seg = m.segs[i];
        QCOMPARE(seg.text, tokens[i].t);
        QVERIFY2(qAbs(seg.a - times[i].first) < 1e-9, qPrintable(u"segment %1 starts at %2"_s.arg(i).arg(seg.a)));
        QVERIFY2(qAbs(seg.b - times[i].second) < 1e-9, qPrintable(u"segment %1 ends at %2"_s.arg(i).arg(seg.b)));
        QVERIFY(seg.tok);
        QCOMPARE(*seg.tok, tokens[i]);
        QCOMPARE(seg.tok.ti(), int(i));
    }
    QVERIFY(!line.segs[0].tok);
    QCOMPARE(line.segs[0].tok.ti(), -1);
}

void TestMergeAnalysis::keepsOwnSegments_data()
{
    QTest::addColumn<AnalysisLine>("analysed");
    QTest::addColumn<bool>("attached");

    QTest::addRow("no analysis line") << AnalysisLine { u"別の行"_s, {}, {}, u"另一行"_s, u"betsu"_s } << false;
    // Not normalised on the analysis side: it never matches.
    QTest::addRow("text must be normalised") << AnalysisLine { u" 窓を  あけたら"_s, {}, {}, u"x"_s } << false;
    // Translation, romanisation and spans, yet the line's own timing.
    QTest::addRow("no tokens") << AnalysisLine { u"窓を あけたら"_s, {}, { span }, u"打開窗"_s, u"mado o aketara"_s }
                               << true;
}

void TestMergeAnalysis::keepsOwnSegments()
{
    QFETCH(AnalysisLine, analysed);
    QFETCH(bool, attached);

    const TimedLine line { 2, 5, u"窓を\u3000あけたら "_s,
        { TimedSeg { u"窓"_s, 2, 3 }, TimedSeg { u"を\u3000"_s, 3, 4 }, TimedSeg { u"あけたら "_s, 4, 5 } } };
    const QList<TimedLine> merged = mergeAnalysis({ line }, Analysis { 1, u"ja"_s, u"en"_s, { analysed } });
    QCOMPARE(merged.size(), 1);
    TimedLine expected = line;
    if (attached) {
        expected.tr = analysed.tr;
        expected.ro = analysed.ro;
        expected.spans = analysed.spans;
    }
    QCOMPARE(merged[0], expected);
}

void TestMergeAnalysis::translation_data()
{
    QTest::addColumn<QString>("fileTr");
    QTest::addColumn<QString>("analysisTr");
    QTest::addColumn<QString>("shown");

    QTest::addRow("analysis in place of the file's") << u"file"_s << u"analysis"_s << u"analysis"_s;
    QTest::addRow("file's kept when the analysis has none") << u"file"_s << QString() << u"file"_s;
    QTest::addRow("analysis only") << QString() << u"analysis"_s << u"analysis"_s;
}

void TestMergeAnalysis::translation()
{
    QFETCH(QString, fileTr);
    QFETCH(QString, analysisTr);
    QFETCH(QString, shown);
    const Analysis analysis { 1, u"ja"_s, u"en"_s,
        { AnalysisLine { u"夢"_s, placed({ tok(u"夢"_s, u"w"_s, u"ゆめ"_s) }), {}, analysisTr } } };
    const QList<TimedLine> merged = mergeAnalysis({ plainLine(0, 1, u"夢"_s, fileTr) }, analysis);
    QCOMPARE(merged[0].tr, shown);
}

void TestMergeAnalysis::segmentParts_data()
{
    QTest::addColumn<TimedSeg>("seg");
    QTest::addColumn<QList<PlacedPart>>("parts");

    const auto seg = [](const Token &t) { return TimedSeg { t.t, 0, 1, TokenRef(t, 0) }; };
    QTest::addRow("word with a reading") << seg(tok(u"目覚まし"_s, u"w"_s,
        u"めざまし"_s)) << QList<PlacedPart> { { u"目覚"_s, u"めざ"_s, 0, 0.5 }, { u"まし"_s, {}, 0.5, 0.5 } };
    // Shares count code points: the character beyond the BMP is one of three.
    QTest::addRow("three parts") << seg(tok(u"お𠮷す"_s, u"w"_s, u"およしす"_s))
                                 << QList<PlacedPart> { { u"お"_s, {}, 0, 1.0 / 3 },
                                        { u"𠮷"_s, u"よし"_s, 1.0 / 3, 1.0 / 3 }, { u"す"_s, {}, 2.0 / 3, 1.0 / 3 } };
    QTest::addRow("kana word, one plain part")
        << seg(tok(u"ひかり"_s, u"w"_s)) << QList<PlacedPart> { { u"ひかり"_s, {}, 0, 1 } };
    QTest::addRow("symbol is plain") << seg(tok(u"「"_s, u"x"_s)) << QList<PlacedPart> {};
    QTest::addRow("blank is plain") << seg(tok(u" "_s, u"s"_s)) << QList<PlacedPart> {};
    QTest::addRow("no token") << TimedSeg { u"朝"_s, 0, 1 } << QList<PlacedPart> {};
}

void TestMergeAnalysis::segmentParts()
{
    QFETCH(TimedSeg, seg);
    QFETCH(QList<PlacedPart>, parts);
    const QList<PlacedPart> got = vell::segmentParts(seg);
    QCOMPARE(got.size(), parts.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].text, parts[i].text);
        QCOMPARE(got[i].ruby, parts[i].ruby);
        QCOMPARE(got[i].ps, parts[i].ps);
        QCOMPARE(got[i].pl, parts[i].pl);
    }
    QCOMPARE(isTokenSegment(seg), !parts.isEmpty());
}

QTEST_APPLESS_MAIN(TestMergeAnalysis)
#include "tst_mergeanalysis.moc"
