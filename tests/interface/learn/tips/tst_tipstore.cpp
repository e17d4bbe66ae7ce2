// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/tips/tipstore.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::placeTip;
using vell::Span;
using vell::TimedLine;
using vell::TipRect;
using vell::TipStore;
using vell::Token;
using vell::TokenRef;

namespace {

// 目(w) を(p) 「(x) ' '(s) 開ける(w, no meaning), with a phrase over 0..1, a grammar pattern over 1..1
// and a phrase over 4..4, listed out of token order.
TimedLine line()
{
    TimedLine l { 0, 5, u"目を「 開ける"_s, {} };
    const QList<Token> tokens {
        { 0, 1, u"目"_s, u"w"_s, u"め"_s, u"名詞"_s, u"眼睛"_s },
        { 1, 2, u"を"_s, u"p"_s, {}, u"助詞"_s, u"受詞"_s },
        { 2, 3, u"「"_s, u"x"_s },
        { 3, 4, u" "_s, u"s"_s },
        { 4, 7, u"開ける"_s, u"w"_s, u"あける"_s, u"動詞"_s, {}, u"開く"_s, u"あく"_s },
    };
    for (int i = 0; i < tokens.size(); ++i)
        l.segs.append({ tokens[i].t, double(i), double(i + 1), TokenRef(tokens[i], i) });
    l.segs.append({ u"!"_s, 5, 5 }); // a segment without a token
    l.spans = { { u"f"_s, 4, 4, u"開ける"_s, u"打開"_s }, { u"f"_s, 0, 1, u"目を"_s, u"把眼"_s },
        { u"g"_s, 1, 1, u"〜を"_s, u"受詞"_s, u"動作的對象"_s } };
    return l;
}

QRectF box(double left, double top, double width = 40, double height = 50)
{
    return { left, top, width, height };
}

} // namespace

class TestTipStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tipsOnlyForWordsAndParticles();
    void placement_data();
    void placement();
    void stageRules();
    void content();
};

void TestTipStore::tipsOnlyForWordsAndParticles()
{
    const QList<TimedLine> lines { line() };
    for (const int segment : { 2, 3, 5, 6, -1 })
        QVERIFY2(!vell::makeTip(lines, 0, segment, {}, false), qPrintable(QString::number(segment)));
    QVERIFY(!vell::makeTip(lines, 1, 0, {}, false));
    // The covering spans in the line's order.
    const auto particle = vell::makeTip(lines, 0, 1, { 1, 2, 3, 4 }, true);
    QVERIFY(particle);
    QCOMPARE(particle->tok.t, u"を"_s);
    QCOMPARE(particle->spans, (QList<Span> { lines[0].spans[1], lines[0].spans[2] }));
    QCOMPARE(particle->rect, (TipRect { 1, 2, 3, 4 }));
    QVERIFY(particle->pinned);
    QCOMPARE(vell::makeTip(lines, 0, 4, {}, false)->spans, (QList<Span> { lines[0].spans[0] }));
    // A record that stacks hundreds of spans on a word gets a tip of the first few.
    TimedLine crowded = line();
    for (int i = 0; i < 400; ++i)
        crowded.spans.append({ u"g"_s, 0, 1, u"p%1"_s.arg(i), u"m"_s });
    const auto tip = vell::makeTip({ crowded }, 0, 1, {}, false);
    QVERIFY(tip);
    QCOMPARE(tip->spans.size(), vell::MaxTipSpans);
    QCOMPARE(tip->spans.first(), crowded.spans[1]);
}

void TestTipStore::placement_data()
{
    QTest::addColumn<QRectF>("token");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QPointF>("at");
    const QSizeF window(1100, 720);
    QTest::addRow("room above") << box(500, 400) << window << QPointF(520 - 146, 400 - 180 - 10);
    QTest::addRow("near the top: below") << box(500, 120) << window << QPointF(374, 170 + 10);
    QTest::addRow("just enough room above") << box(500, 250) << window << QPointF(374, 60);
    QTest::addRow("right edge: 8 px inside") << box(1060, 400) << window << QPointF(1100 - 292 - 8, 210);
    QTest::addRow("left edge: 8 px inside") << box(0, 400) << window << QPointF(8, 210);
    QTest::addRow("below would leave the window") << box(500, 100, 40, 500) << window << QPointF(374, 720 - 180 - 8);
    QTest::addRow("too short a window: the top holds") << box(500, 40) << QSizeF(640, 200) << QPointF(340, 60);
}

void TestTipStore::placement()
{
    QFETCH(QRectF, token);
    QFETCH(QSizeF, area);
    QFETCH(QPointF, at);
    const TipRect rect { token.left(), token.top(), token.bottom(), token.width() };
    QCOMPARE(placeTip(rect, QSizeF(292, 180), area), at);
}

void TestTipStore::stageRules()
{
    TipStore tips;
    QSignalSpy changed(&tips, &TipStore::changed);
    tips.setLines({ line(), line() });

    // Hovering shows an unpinned tip; leaving the token closes it.
    tips.enter(0, 0, box(10, 100));
    QVERIFY(tips.shown());
    QVERIFY(!tips.pinned());
    QCOMPARE(tips.segment(), 0);
    const int first = tips.serial();
    tips.exit(0, 0);
    QVERIFY(!tips.shown());
    // A late leave of another token does not close the tip of the one now under the pointer.
    tips.enter(0, 1, box(50, 100));
    tips.exit(1, 4);
    QVERIFY(tips.shown());
    QVERIFY(tips.serial() > first);

    // A click pins; while pinned, hovering and leaving change nothing and a leave() keeps it.
    tips.tap(0, 1, box(50, 100));
    QVERIFY(tips.pinned());
    QVERIFY(tips.serial() > first); // pinning the token under the pointer does not fade it in again
    tips.enter(1, 0, box(10, 300));
    tips.exit(0, 1);
    tips.leave(); // the current line moved on
    QVERIFY(tips.pinned());
    QCOMPARE(tips.lineIndex(), 0);
    // A click on another token pins that one; a click on the pinned one closes it.
    tips.tap(1, 4, box(200, 300));
    QCOMPARE(tips.lineIndex(), 1);
    QCOMPARE(tips.segment(), 4);
    tips.tap(1, 4, box(200, 300));
    QVERIFY(!tips.shown());
    // A click elsewhere on a line closes a pinned tip, and only then is taken.
    QVERIFY(!tips.closePinned());
    tips.tap(0, 0, box(10, 100));
    QVERIFY(tips.closePinned());
    QVERIFY(!tips.shown());
    // Tapping a plain segment pins nothing.
    tips.tap(0, 2, box(90, 100));
    QVERIFY(!tips.shown());

    // New displayed lines close any tip, pinned or not.
    tips.tap(0, 0, box(10, 100));
    tips.setLines({ line() });
    QVERIFY(!tips.shown());
    QVERIFY(changed.size() > 0);
}

void TestTipStore::content()
{
    TipStore tips;
    tips.setLines({ line() });
    tips.enter(0, 4, box(10, 100));
    QCOMPARE(tips.text(), u"開ける"_s);
    QCOMPARE(tips.reading(), u"あける"_s);
    QCOMPARE(tips.pos(), u"動詞"_s);
    QCOMPARE(tips.meaning(), QString());
    QCOMPARE(tips.lemma(), u"開く（あく）"_s);
    QCOMPARE(tips.spansVariant().size(), 1);
    QCOMPARE(tips.spansVariant()[0].toMap().value(u"kind"_s).toString(), u"f"_s);
    // No dictionary form line when it is the text itself.
    tips.enter(0, 0, box(10, 100));
    QCOMPARE(tips.lemma(), QString());
    const QVariantMap grammar = tips.spansVariant().value(0).toMap();
    QCOMPARE(grammar.value(u"label"_s).toString(), u"目を"_s);
    tips.enter(0, 1, box(10, 100));
    const QVariantList spans = tips.spansVariant();
    QCOMPARE(spans.size(), 2);
    QCOMPARE(spans[1].toMap(),
        (QVariantMap { { u"kind"_s, u"g"_s }, { u"label"_s, u"〜を"_s }, { u"meaning"_s, u"受詞"_s },
            { u"note"_s, u"動作的對象"_s } }));
}

QTEST_GUILESS_MAIN(TestTipStore)
#include "tst_tipstore.moc"
