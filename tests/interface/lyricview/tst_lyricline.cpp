// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricline.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGNode>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <memory>

// Tests LyricLine from its arithmetic up to the pixels on screen. The progress and layout
// functions are called directly. The drawing tests put a line in a Stage window, wait until it is
// exposed, find runs through layout() and compare the colours there in a grabbed image. Others
// count layouts, rasterisations, frames or paint nodes, to hold the rule that passing time alone
// costs neither a layout nor a rasterisation. This import links the static QML plugin into the
// program, which fromQml needs for its import.
Q_IMPORT_QML_PLUGIN(Vell_LyricViewPlugin)

using namespace Qt::StringLiterals;
using vell::LyricLine;
using vell::LyricPart;
using vell::LyricSegment;

namespace {

const QString block = u"\u2588"_s; // fills its whole cell, so every sample inside it is a stroke pixel
// Sung and unsung are pure red and pure blue, so a blended pixel at the edge between them equals
// neither and fails the check.
const QColor sung(255, 0, 0);
const QColor unsung(0, 0, 255);

// Sized in pixels, not points, so that expected heights such as 2 × 1.5 × 20 do not depend on the
// screen's resolution.
QFont monoFont(int pixels = 20)
{
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(pixels);
    return font;
}

// The advance of one character stands for all of them, which holds only in a monospaced face. The
// tests state widths as multiples of it.
double charAdvance(const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(u"a"_s);
}

// Puts the texts one after another in time, step seconds each and without readings. Texts keep
// their trailing blanks, which the layout treats specially at the end of a row.
QList<LyricSegment> segmentsOf(const QStringList &texts, double start = 0, double step = 1)
{
    QList<LyricSegment> segs;
    for (const QString &text : texts) {
        segs.append({ text, start, start + step, {} });
        start += step;
    }
    return segs;
}

// Counts distinct segments, not runs, because a segment with parts has several runs. A segment
// broken across rows is counted in each of them.
QList<int> segmentsPerRow(const vell::LyricLayout &layout)
{
    QList<int> counts;
    for (const vell::LayoutRow &row : layout.rows) {
        QSet<int> segs;
        for (int i = row.firstRun; i < row.firstRun + row.runCount; ++i)
            segs.insert(layout.runs[i].segment);
        counts.append(int(segs.size()));
    }
    return counts;
}

// grabWindow() leaves the ratio of the image at 1 whatever the window's.
QImage grabOf(QQuickWindow &window)
{
    QImage shot = window.grabWindow();
    // With the ratio set, isColor() can turn window coordinates into device pixels of the image.
    shot.setDevicePixelRatio(window.effectiveDevicePixelRatio());
    return shot;
}

// A window holding one line, rendered by whatever scene graph the platform gives (software when offscreen).
struct Stage {
    Stage()
    {
        window.setColor(Qt::black);
        window.resize(600, 200);
        // The content item owns the line, so it goes away together with the window.
        line = new LyricLine(window.contentItem());
        line->setPosition(QPointF(20, 20));
        line->setWidth(560);
        line->setSungColor(sung);
        line->setUnsungColor(unsung);
        // Without letter spacing a text is as wide as its characters, and the expected positions
        // follow from the advance alone.
        line->setLetterSpacing(0);
        window.show();
    }
    QImage grab() { return grabOf(window); }
    QQuickWindow window;
    LyricLine *line = nullptr;
};

// The match is exact, with no tolerance. The colour found is printed because QVERIFY on a bool
// would say only that it was false.
bool isDeviceColor(const QImage &image, QPoint at, const QColor &color)
{
    const QColor got = image.pixelColor(at);
    if (got.rgb() == color.rgb())
        return true;
    qWarning() << "at device pixel" << at << "got" << got.name() << "want" << color.name();
    return false;
}

// The colour of the device pixel under a point in window coordinates.
bool isColor(const QImage &image, QPointF at, const QColor &color)
{
    const double dpr = image.devicePixelRatio();
    // Rounding down picks the pixel that contains the point: at a ratio of 1.5, x = 10.5 becomes
    // 15.75 and so pixel 15.
    return isDeviceColor(image, QPoint(int(std::floor(at.x() * dpr)), int(std::floor(at.y() * dpr))), color);
}

} // namespace

class TestLyricLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void progress_data();
    void progress();
    void partProgress_data();
    void partProgress();
    void balancedRows_data();
    void balancedRows();
    void segmentWiderThanLine();
    void alignment_data();
    void alignment();
    void sizeFollowsLayout();
    void fillStates();
    void hitTesting();
    void fillSplitsAtHardEdge_data();
    void fillSplitsAtHardEdge();
    void partsAndReadingsFillInStep();
    void marksFollowSetting();
    void outlineShadowsUnderText();
    void timeAloneNeitherLaysOutNorRasterises();
    void noFrameUntilAnEdgeMovesAPixel();
    void onlyTheCurrentLineHasNodesPerRun();
    void framesPaintWhatARepaintPaints_data();
    void framesPaintWhatARepaintPaints();
    void rendersAgainInAnotherWindow();
    void fromQml();
    void tokensAnswerThePointer();
    void highlightGroupFollowsSpans();
    void highlightIsLinearInSpans_data();
    void highlightIsLinearInSpans();
};

// Qt replaces a missing font with another without failing, so the family really in use is
// compared. Qt Test runs this slot first and skips the other tests when it fails.
void TestLyricLine::initTestCase()
{
    // The tests measure in a monospaced face; fonts-dejavu-core provides it.
    QCOMPARE(QFontInfo(monoFont()).family(), u"DejaVu Sans Mono"_s);
}

// Progress is (t − a) / (b − a), kept between 0 and 1 and rounded to three decimals.
void TestLyricLine::progress_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("p");
    QTest::addRow("before a") << 9.0 << 10.0 << 12.0 << 0.0;
    QTest::addRow("at a") << 10.0 << 10.0 << 12.0 << 0.0;
    QTest::addRow("mid") << 11.0 << 10.0 << 12.0 << 0.5;
    QTest::addRow("at b") << 12.0 << 10.0 << 12.0 << 1.0;
    QTest::addRow("after b") << 20.0 << 10.0 << 12.0 << 1.0;
    QTest::addRow("three decimals down") << 1.0 << 0.0 << 3.0 << 0.333;
    QTest::addRow("three decimals up") << 2.0 << 0.0 << 3.0 << 0.667;
    // 1.9999 / 2 is 0.99995, which rounds up, so a segment can count as full slightly before b.
    QTest::addRow("just before b rounds to 1") << 11.9999 << 10.0 << 12.0 << 1.0;
    // With a equal to b there is nothing to divide by: progress is 0 up to and including a, and 1
    // after it.
    QTest::addRow("zero length at a") << 5.0 << 5.0 << 5.0 << 0.0;
    QTest::addRow("zero length after") << 5.001 << 5.0 << 5.0 << 1.0;
}

void TestLyricLine::progress()
{
    QFETCH(double, t);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, p);
    QCOMPARE(vell::segmentProgress(t, a, b), p);
}

// ps is where a part begins within its token and pl the share it takes, both as fractions of the
// token. The part's own progress is (p − ps) / pl, kept between 0 and 1.
void TestLyricLine::partProgress_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("ps");
    QTest::addColumn<double>("pl");
    QTest::addColumn<double>("q");
    QTest::addRow("first half, token at a quarter") << 0.25 << 0.0 << 0.5 << 0.5;
    QTest::addRow("first half, token past it") << 0.75 << 0.0 << 0.5 << 1.0;
    QTest::addRow("second half, token before it") << 0.25 << 0.5 << 0.5 << 0.0;
    QTest::addRow("second half, token at three quarters") << 0.75 << 0.5 << 0.5 << 0.5;
    // (0.9 − 0.6667) / 0.3333 = 0.7.
    QTest::addRow("third of three") << 0.9 << 2.0 / 3 << 1.0 / 3 << 0.7;
    QTest::addRow("whole token") << 0.4 << 0.0 << 1.0 << 0.4;
    // A part with no share of the token cannot be divided by; it is full as soon as p reaches ps
    // and empty before that.
    QTest::addRow("empty part reached") << 0.5 << 0.5 << 0.0 << 1.0;
    QTest::addRow("empty part not reached") << 0.4 << 0.5 << 0.0 << 0.0;
}

void TestLyricLine::partProgress()
{
    QFETCH(double, p);
    QFETCH(double, ps);
    QFETCH(double, pl);
    QFETCH(double, q);
    QCOMPARE(vell::partProgress(p, ps, pl), q);
}

// The expected counts follow from two steps: filling rows greedily gives the number of rows, then
// the narrowest width that still gives that number evens them out.
void TestLyricLine::balancedRows_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<double>("widthInChars");
    QTest::addColumn<QList<int>>("rows");
    const QStringList twelve(12, u"abc "_s);
    // Greedy fill: 9 × 4 + 3 = 39 characters fit 40, so 10 + 2; balanced 6 + 6.
    QTest::addRow("ten and two become six and six") << twelve << 40.0 << QList<int> { 6, 6 };
    // At 24 characters six segments fit, as 6 × 4 − 1 = 23, and one is left over. At 15 characters
    // four fit and three remain, still on two rows; any narrower and a third row would be needed.
    QTest::addRow("six and one become four and three") << QStringList(7, u"abc "_s) << 24.0 << QList<int> { 4, 3 };
    QTest::addRow("short line stays one row")
        << QStringList { u"ab "_s, u"cd "_s, u"ef"_s } << 40.0 << QList<int> { 3 };
    // The trailing blank of the last segment does not count: 3 × 4 + 3 = 15 fits exactly.
    QTest::addRow("trailing blank ignored at row end") << QStringList(4, u"abc "_s) << 15.0 << QList<int> { 4 };
    // Four to a row would need four rows, so the narrowest width for three still fills 5 + 5 + 3.
    QTest::addRow("three rows stay greedy") << QStringList(13, u"abc "_s) << 20.0 << QList<int> { 5, 5, 3 };
    // The first two segments take 11 characters without the last blank. The third would bring them
    // to 20, so it moves down whole, although part of it would still fit in 14.
    QTest::addRow("breaks only between segments")
        << QStringList { u"abcdefgh "_s, u"ab "_s, u"abcdefgh "_s, u"ab"_s } << 14.0 << QList<int> { 2, 2 };
    // A width of 0 means no limit, so all twelve stay on one row.
    QTest::addRow("unbounded") << twelve << 0.0 << QList<int> { 12 };
}

void TestLyricLine::balancedRows()
{
    QFETCH(QStringList, texts);
    QFETCH(double, widthInChars);
    QFETCH(QList<int>, rows);
    vell::LyricLayoutInput input;
    input.segments = segmentsOf(texts);
    input.font = monoFont();
    input.letterSpacing = 0;
    // Derived from the measured advance, so the rows come out the same whatever the font's real
    // width is.
    input.width = widthInChars * charAdvance(input.font);
    const vell::LyricLayout layout = vell::layoutLyricLine(input);
    QCOMPARE(segmentsPerRow(layout), rows);
    // A row's width leaves out the blank at its end: in the exact-fit case, counting it would give
    // 16 characters where 15 are allowed. The 0.01 absorbs rounding.
    for (const vell::LayoutRow &row : layout.rows) {
        if (input.width > 0)
            QVERIFY(row.width <= input.width + 0.01);
    }
}

void TestLyricLine::segmentWiderThanLine()
{
    vell::LyricLayoutInput input;
    input.segments = segmentsOf({ u"ab "_s, u"abcdefghijklmnopqrstuvwxyz "_s, u"cd"_s });
    input.font = monoFont();
    input.letterSpacing = 0;
    const double adv = charAdvance(input.font);
    // At ten characters the rows are "ab", the letters a to j, k to t, and the last six letters
    // with their blank, which leave room for "cd": 7 + 2 = 9.
    input.width = 10 * adv;
    const vell::LyricLayout layout = vell::layoutLyricLine(input);

    // "ab", then the long word in rows of ten characters, its tail shared with "cd".
    QString longWord;
    double sharedFrom = 0;
    for (const vell::LyricRun &run : layout.runs) {
        // Measured to the end of the ink, not the advance, so a blank may reach past the line's
        // width.
        QVERIFY2(run.x + run.inkRight <= input.width + 0.01, qPrintable(run.text));
        if (run.segment == 1) {
            // from and to say which share of the segment a run covers. Each piece must begin where
            // the one before it ended, from 0 up to 1, or the sung colour would jump or pause when
            // it moves to the next row.
            QCOMPARE(run.from, sharedFrom);
            sharedFrom = run.to;
            longWord += run.text;
        }
    }
    QCOMPARE(longWord, input.segments[1].text);
    QCOMPARE(sharedFrom, 1.0);
    QCOMPARE(layout.rows.size(), 4);
    QCOMPARE(layout.runs.first().text, u"ab "_s);
    QCOMPARE(layout.runs.last().row, 3);
    QCOMPARE(layout.runs.last().text, u"cd"_s);
}

void TestLyricLine::alignment_data()
{
    QTest::addColumn<LyricLine::HAlignment>("alignment");
    QTest::addColumn<double>("leftInChars");
    // A 7-character line in a 20-character box.
    QTest::addRow("left") << LyricLine::AlignLeft << 0.0;
    // The blank at the end does not count, so 20 − 7 = 13 characters are free: half of them stand
    // on the left when centred, all of them when aligned right.
    QTest::addRow("center") << LyricLine::AlignHCenter << 6.5;
    QTest::addRow("right") << LyricLine::AlignRight << 13.0;
}

void TestLyricLine::alignment()
{
    QFETCH(LyricLine::HAlignment, alignment);
    QFETCH(double, leftInChars);
    LyricLine line;
    line.setFont(monoFont());
    line.setLetterSpacing(0);
    const double adv = charAdvance(monoFont());
    line.setWidth(20 * adv);
    line.setSegments(segmentsOf({ u"abc "_s, u"def "_s }));
    line.setHorizontalAlignment(alignment);
    const QRectF row = line.rowRect(0);
    QCOMPARE(line.rowCount(), 1);
    QVERIFY(qAbs(row.width() - 7 * adv) < 0.01);
    // Half a pixel of tolerance leaves room for a row whose left edge is rounded to a whole pixel.
    QVERIFY2(qAbs(row.left() - leftInChars * adv) <= 0.5, qPrintable(QString::number(row.left())));
    QCOMPARE(line.segmentRect(0).left(), row.left());
}

// The implicit height follows the rows actually laid out, while the implicit width is that of the
// text on a single row.
void TestLyricLine::sizeFollowsLayout()
{
    LyricLine line;
    line.setFont(monoFont());
    line.setLetterSpacing(0);
    const double adv = charAdvance(monoFont());
    line.setWidth(40 * adv);
    line.setSegments(segmentsOf(QStringList(12, u"abc "_s)));
    QCOMPARE(line.rowCount(), 2);
    // 12 × 4 − 1 = 47 characters, more than the 40 the line was given: wrapping does not reduce
    // the implicit width.
    QVERIFY(qAbs(line.implicitWidth() - 47 * adv) < 0.01);
    // Two rows at the default line height of 1.5 times the 20-pixel font.
    QCOMPARE(line.implicitHeight(), 2 * 1.5 * 20);

    line.setLineHeight(2);
    QCOMPARE(line.rowCount(), 2);
    QCOMPARE(line.implicitHeight(), 2 * 2.0 * 20);

    // Readings take room above every row, and none when hidden.
    QList<LyricSegment> withReading = segmentsOf(QStringList(12, u"abc "_s));
    // Only the first segment has a reading, which is enough to test what happens to the second
    // row.
    withReading[0].parts = { LyricPart { u"abc "_s, u"x"_s, 0, 1 } };
    line.setSegments(withReading);
    QCOMPARE(line.rowCount(), 2);
    const double withRuby = line.implicitHeight();
    QVERIFY(withRuby > 2 * 2.0 * 20);
    // The second row starts at exactly half the height, so it has gained as much room as the first
    // although no reading stands above it.
    QCOMPARE(line.rowRect(1).top(), withRuby / 2);
    line.setRubyVisible(false);
    QCOMPARE(line.rowCount(), 2);
    QCOMPARE(line.implicitHeight(), 2 * 2.0 * 20);
}

// The fill state decides whether time counts at all: Future gives 0 and Past gives 1 for each
// segment, and only Current works out progress from the time.
void TestLyricLine::fillStates()
{
    LyricLine line;
    line.setSegments(segmentsOf({ u"a"_s, u"b"_s, u"c"_s }, 10, 2)); // 10–12, 12–14, 14–16
    line.setTime(13);
    QCOMPARE(line.progress(0), 0.0); // Future ignores the time
    // The time set while the line was still Future has been kept, so it takes effect at once. At
    // 13 the second segment stands at (13 − 12) / 2 = 0.5.
    line.setFill(LyricLine::Fill::Current);
    QCOMPARE(line.progress(0), 1.0);
    QCOMPARE(line.progress(1), 0.5);
    QCOMPARE(line.progress(2), 0.0);
    line.setTime(15.5);
    QCOMPARE(line.progress(1), 1.0);
    // The third segment runs from 14 to 16: (15.5 − 14) / 2 = 0.75.
    QCOMPARE(line.progress(2), 0.75);
    line.setFill(LyricLine::Fill::Past);
    QCOMPARE(line.progress(2), 1.0);
    line.setFill(LyricLine::Fill::Future);
    QCOMPARE(line.progress(0), 0.0);
}

void TestLyricLine::hitTesting()
{
    LyricLine line;
    line.setFont(monoFont());
    line.setLetterSpacing(0);
    const double adv = charAdvance(monoFont());
    // "abc def ghi" needs 11 characters, one more than fits, so the line breaks after the second
    // segment.
    line.setWidth(10 * adv);
    line.setHorizontalAlignment(LyricLine::AlignHCenter);
    line.setSegments(segmentsOf({ u"abc "_s, u"def "_s, u"ghi "_s, u"jk"_s })); // rows "abc def" and "ghi jk"
    QCOMPARE(line.rowCount(), 2);
    const QRectF row0 = line.rowRect(0);
    const QRectF row1 = line.rowRect(1);
    const double y0 = row0.center().y();
    const double y1 = row1.center().y();
    QCOMPARE(line.segmentAt(QPointF(row0.left() + 0.5 * adv, y0)), 0);
    QCOMPARE(line.segmentAt(QPointF(row0.left() + 3.5 * adv, y0)), 0); // its trailing blank
    QCOMPARE(line.segmentAt(QPointF(row0.left() + 4.5 * adv, y0)), 1);
    QCOMPARE(line.segmentAt(QPointF(row1.left() + 5.5 * adv, y1)), 3);
    // Centring leaves a margin on both sides of a row. Points there, above the first row or below
    // the last belong to no segment and give −1.
    QCOMPARE(line.segmentAt(QPointF(row0.left() - 1, y0)), -1);
    // "ghi jk" is six characters long, so 6.5 is just past its end.
    QCOMPARE(line.segmentAt(QPointF(row1.left() + 6.5 * adv, y1)), -1);
    QCOMPARE(line.segmentAt(QPointF(row0.left() + adv, row1.bottom() + 1)), -1);
    QCOMPARE(line.segmentAt(QPointF(row0.left() + adv, -1)), -1);
    // The box covers all four characters, the trailing blank included, and the full height of the
    // row, not just the ink.
    QCOMPARE(line.segmentRect(2), QRectF(row1.left(), row1.top(), 4 * adv, row1.height()));
}

void TestLyricLine::fillSplitsAtHardEdge_data()
{
    // The times fall in the middle one of three segments, which runs from 1 to 2, so its progress
    // is the time less 1.
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("p1");
    QTest::addRow("a quarter") << 1.25 << 0.25;
    QTest::addRow("half") << 1.5 << 0.5;
    QTest::addRow("nearly all") << 1.9 << 0.9;
}

void TestLyricLine::fillSplitsAtHardEdge()
{
    QFETCH(double, time);
    QFETCH(double, p1);
    Stage stage;
    QFont font = monoFont(40);
    stage.line->setFont(font);
    stage.line->setSegments(segmentsOf(QStringList(3, block)));
    stage.line->setFill(LyricLine::Fill::Current);
    stage.line->setTime(time);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    const QImage shot = stage.grab();

    const vell::LyricLayout &layout = stage.line->layout();
    QCOMPARE(layout.runs.size(), 3);
    const QPointF origin = stage.line->position();
    // 0.3 of the font size above the baseline is well inside the block character.
    const double y = origin.y() + layout.rows[0].baseline - 0.3 * 40;
    const vell::LyricRun &first = layout.runs[0];
    const vell::LyricRun &mid = layout.runs[1];
    const vell::LyricRun &last = layout.runs[2];
    const double dpr = shot.devicePixelRatio();
    // The edge falls on a device-pixel boundary, and the pixels on either side of it are pure: no blend.
    const int edge = int(std::lround(origin.x() * dpr)) + int(std::lround((mid.baseX + p1 * mid.fillWidth) * dpr));
    // Whole device coordinates are used from here on because the test looks at two neighbouring
    // pixels, which window coordinates could miss at a fractional ratio.
    const int deviceY = int(y * dpr);

    QVERIFY(isColor(shot, QPointF(origin.x() + first.baseX + first.fillWidth / 2, y), sung));
    QVERIFY(isColor(shot, QPointF(origin.x() + mid.baseX + 2, y), sung));
    // edge − 1 is the last sung pixel and edge the first unsung one.
    QVERIFY(isDeviceColor(shot, QPoint(edge - 1, deviceY), sung));
    QVERIFY(isDeviceColor(shot, QPoint(edge, deviceY), unsung));
    // Halfway between the edge and the end of the run, so the point lies in the unsung rest for a
    // progress of 0.25 as well as for 0.9.
    QVERIFY(isColor(shot, QPointF((edge / dpr + origin.x() + mid.baseX + mid.fillWidth) / 2, y), unsung));
    QVERIFY(isColor(shot, QPointF(origin.x() + last.baseX + last.fillWidth / 2, y), unsung));
}

// A token's progress is split over its parts, and the reading above a part must change colour at
// the same fraction as the text below it.
void TestLyricLine::partsAndReadingsFillInStep()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    // One token of two parts, each with a reading; p = 0.75 fills the first part and half the second.
    LyricSegment token { block + block, 0, 4, {} };
    token.parts = { LyricPart { block, block + block, 0, 0.5 }, LyricPart { block, block + block, 0.5, 0.5 } };
    stage.line->setSegments({ token });
    stage.line->setFill(LyricLine::Fill::Current);
    // Time 3 of 4 gives the second part (0.75 − 0.5) / 0.5 = 0.5. That is why its quarter point is
    // expected sung and its three-quarter point unsung, in both text and reading.
    stage.line->setTime(3);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    const QImage shot = stage.grab();

    const vell::LyricLayout &layout = stage.line->layout();
    QCOMPARE(layout.runs.size(), 2);
    const vell::LayoutRow &row = layout.rows[0];
    const QPointF o = stage.line->position();
    const double baseY = o.y() + row.baseline - 0.3 * 40;
    // Readings have a font of their own, so the sampling height is scaled from the pixel size that
    // font really has.
    const double rubyY = o.y() + row.rubyBaseline - 0.3 * QFontInfo(layout.rubyFont).pixelSize();
    const vell::LyricRun &p0 = layout.runs[0];
    const vell::LyricRun &p1 = layout.runs[1];
    QVERIFY(!p1.ruby.isEmpty());

    QVERIFY(isColor(shot, QPointF(o.x() + p0.baseX + p0.fillWidth - 2, baseY), sung));
    QVERIFY(isColor(shot, QPointF(o.x() + p0.rubyX + p0.rubyWidth - 2, rubyY), sung));
    QVERIFY(isColor(shot, QPointF(o.x() + p1.baseX + 0.25 * p1.fillWidth, baseY), sung));
    QVERIFY(isColor(shot, QPointF(o.x() + p1.baseX + 0.75 * p1.fillWidth, baseY), unsung));
    QVERIFY(isColor(shot, QPointF(o.x() + p1.rubyX + 0.25 * p1.rubyWidth, rubyY), sung));
    QVERIFY(isColor(shot, QPointF(o.x() + p1.rubyX + 0.75 * p1.rubyWidth, rubyY), unsung));
}

void TestLyricLine::marksFollowSetting()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    stage.line->setSegments(segmentsOf({ u"ab "_s, u"cd "_s, u"ef"_s }));
    const QColor phrase(0, 255, 0);
    stage.line->setPhraseColor(phrase);
    stage.line->setSpans({ { 1, 2, u"f"_s } });
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));

    const vell::LyricLayout &layout = stage.line->layout();
    const QPointF o = stage.line->position();
    // The mark lies 0.14 of the font size below the baseline, rounded to a whole pixel. One pixel
    // further down is inside its stroke.
    const double y = o.y() + std::round(layout.rows[0].baseline + 0.14 * 40) + 1;
    const double adv = charAdvance(monoFont(40));
    // No glyph stands in the blank, so any colour found there is the mark's. It also shows that
    // the mark runs on between the two segments of its span.
    const double inMark = o.x() + layout.runs[1].x + layout.runs[1].advance - adv / 2; // the blank after "cd"
    const double beforeMark = o.x() + layout.runs[0].x + layout.runs[0].advance / 2;
    QImage shot = stage.grab();
    QVERIFY(isColor(shot, QPointF(inMark, y), phrase));
    QVERIFY(isColor(shot, QPointF(beforeMark, y), Qt::black));

    stage.line->setMarksVisible(false);
    shot = stage.grab();
    QVERIFY(isColor(shot, QPointF(inMark, y), Qt::black));
    stage.line->setMarksVisible(true);
    shot = stage.grab();
    QVERIFY(isColor(shot, QPointF(inMark, y), phrase));
    QVERIFY(isColor(shot, QPointF(beforeMark, y), Qt::black));
    // The marks were switched off and on again and the text was still rasterised only once, so
    // they are drawn apart from it.
    QCOMPARE(stage.line->rasterCount(), 1);
}

void TestLyricLine::outlineShadowsUnderText()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    stage.line->setSegments(segmentsOf({ block }));
    stage.line->setFill(LyricLine::Fill::Past);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    const vell::LyricLayout &layout = stage.line->layout();
    const vell::LyricRun &run = layout.runs[0];
    // The block's tight box gives the lower end of its ink, from which the first pixel row outside
    // the glyph is found.
    const QRectF ink = QFontMetricsF(layout.baseFont).tightBoundingRect(block);
    const QPointF o = stage.line->position();
    const double x = o.x() + run.baseX + run.fillWidth / 2;
    const QPointF inside(x, o.y() + layout.rows[0].baseline - 12);
    // The first pixel row below the block, where only the lowered shadow reaches.
    auto below = [&](const QImage &shot) {
        const double dpr = shot.devicePixelRatio();
        const int y = int(std::ceil((o.y() + layout.rows[0].baseline + ink.bottom()) * dpr));
        return shot.pixelColor(QPoint(int(x * dpr), y));
    };
    // Until a shadow colour is set, nothing is drawn below the block.
    QCOMPARE(below(stage.grab()), QColor(Qt::black));

    stage.line->setShadowColor(QColor(0, 255, 0));
    const QImage shot = stage.grab();
    const QColor shadow = below(shot);
    // The shadow is blended with the black behind it, so its green is checked against a floor and
    // not an exact value. Red and blue at zero show that none of the sung colour reaches there.
    QVERIFY2(shadow.green() > 96 && shadow.red() == 0 && shadow.blue() == 0, qPrintable(shadow.name()));
    QVERIFY(isColor(shot, inside, sung));
}

// Guards the cost of playback. Moving the time may only move edges; a new colour may rasterise
// once more but not lay out; a new width may lay out once more.
void TestLyricLine::timeAloneNeitherLaysOutNorRasterises()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    stage.line->setSegments(segmentsOf(QStringList(12, block), 0, 0.5));
    stage.line->setFill(LyricLine::Fill::Current);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    QImage shot = stage.grab();
    // The counts are taken after the first grab, so the work of the first frame is not held
    // against the time steps.
    const int layouts = stage.line->layoutCount();
    const int rasters = stage.line->rasterCount();
    QVERIFY(layouts > 0);
    QCOMPARE(rasters, 1);

    const vell::LyricRun &fifth = stage.line->layout().runs[4];
    // Stored as a point in window coordinates; it stays valid because the layout does not change
    // until the width does at the end.
    const QPointF at(stage.line->x() + fifth.baseX + fifth.fillWidth / 2,
        stage.line->y() + stage.line->layout().rows[0].baseline - 12);
    for (int frame = 0; frame < 30; ++frame) {
        stage.line->setTime(frame * 0.2);
        // Grabbing forces a real render for each time step. Without it the steps could collapse
        // into a single frame.
        shot = stage.grab();
    }
    QCOMPARE(stage.line->layoutCount(), layouts);
    QCOMPARE(stage.line->rasterCount(), rasters);
    QVERIFY(isColor(shot, at, sung)); // the last frame really drew: time 5.8 is past the fifth segment

    stage.line->setSungColor(QColor(255, 255, 0));
    shot = stage.grab();
    QCOMPARE(stage.line->layoutCount(), layouts);
    // The colours are part of the rasterised text, so a new one costs exactly one more
    // rasterisation.
    QCOMPARE(stage.line->rasterCount(), rasters + 1);
    QVERIFY(isColor(shot, at, QColor(255, 255, 0)));
    // Drawn where it was: the new nodes sit under the item's transform like the first ones.
    const vell::LyricRun &first = stage.line->layout().runs[0];
    QVERIFY(isColor(shot, QPointF(stage.line->x() + first.baseX - 2, at.y()), Qt::black));

    stage.line->setWidth(300);
    shot = stage.grab();
    QCOMPARE(stage.line->layoutCount(), layouts + 1);
}

// Time that moves the edge by less than a device pixel must not ask for a frame, which would
// redraw the window with the same picture. Frames are counted by the window's frameSwapped signal.
void TestLyricLine::noFrameUntilAnEdgeMovesAPixel()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    // One slow segment: a second of time moves its edge a fraction of its width.
    stage.line->setSegments(segmentsOf({ block + block + block }, 0, 100));
    stage.line->setFill(LyricLine::Fill::Current);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    QSignalSpy frames(&stage.window, &QQuickWindow::frameSwapped);
    const vell::LyricRun &run = stage.line->layout().runs[0];
    const double dpr = stage.window.effectiveDevicePixelRatio();
    // The edge on a whole device pixel, then nudged by less than half a pixel either way.
    const double width = run.fillWidth * dpr;
    // The whole device pixel nearest the middle of the run.
    const double mid = std::round(run.baseX * dpr + width / 2);
    // The fill turned round: gives the time at which the edge stands at a given device pixel. The
    // factor 100 is the segment's length in seconds.
    auto timeAt = [&](double edge) { return (edge - run.baseX * dpr) / width * 100; };
    // The edge starts a quarter pixel short of mid, which still rounds to mid.
    stage.line->setTime(timeAt(mid - 0.25));
    QVERIFY(frames.wait(2000));
    QTest::qWait(100); // whatever else was asked for is drawn
    const int before = int(frames.count());
    for (int step = 1; step <= 4; ++step) {
        // The four steps put the edge at mid − 0.15, − 0.05, + 0.05 and + 0.15, and each of them
        // rounds to mid.
        stage.line->setTime(timeAt(mid - 0.25 + step * 0.1));
        // Leaves time for a frame to be shown, if one was wrongly asked for, before the next step.
        QTest::qWait(40);
    }
    // Progress has moved on although nothing was drawn. The right side is the time divided by 100
    // and rounded to three decimals, as segmentProgress() rounds it.
    QCOMPARE(stage.line->progress(0), std::round(timeAt(mid + 0.15) * 10) / 1000);
    QCOMPARE(int(frames.count()), before); // the edge stayed on its pixel: nothing was drawn

    // A whole pixel further the edge moves, and is drawn there.
    stage.line->setTime(timeAt(mid + 1.2));
    QVERIFY(frames.wait(2000));
    const QImage shot = stage.grab();
    // mid + 1.2 rounds to mid + 1, which becomes the first unsung pixel.
    const int edge = int(std::lround(stage.line->x() * dpr + mid + 1));
    const int y = int((stage.line->y() + stage.line->layout().rows[0].baseline - 12) * dpr);
    QVERIFY(isDeviceColor(shot, QPoint(edge - 1, y), sung));
    QVERIFY(isDeviceColor(shot, QPoint(edge, y), unsung));
}

// Textures and paint nodes belong to the scene graph of one window, so a line that moves to
// another has to build its own there and must disappear from the first.
void TestLyricLine::rendersAgainInAnotherWindow()
{
    Stage first;
    first.line->setFont(monoFont(40));
    first.line->setSegments(segmentsOf(QStringList(2, block)));
    first.line->setFill(LyricLine::Fill::Past);
    QVERIFY(QTest::qWaitForWindowExposed(&first.window));
    // Makes sure that the line has been drawn in the first window before it moves.
    first.grab();

    QQuickWindow second;
    second.setColor(Qt::black);
    second.resize(600, 200);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // This changes the visual parent only; the first window's content item still owns the line.
    first.line->setParentItem(second.contentItem());
    const vell::LyricRun &run = first.line->layout().runs[0];
    const QPointF at(
        first.line->x() + run.baseX + run.fillWidth / 2, first.line->y() + first.line->layout().rows[0].baseline - 12);
    QVERIFY(isColor(grabOf(second), at, sung));
    QVERIFY(isColor(first.grab(), at, Qt::black));
}

// Creates a line the way QML does, with segments, parts and spans as plain script objects, and
// checks that they arrive as typed values.
void TestLyricLine::fromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Vell.LyricView
        LyricLine {
            width: 400
            horizontalAlignment: LyricLine.AlignHCenter
            fill: LyricLine.Current
            time: 1.5
            segments: [
                { text: "夢を ", a: 0, b: 1, parts: [ { text: "夢", ruby: "ゆめ", ps: 0, pl: 0.5 },
                                                     { text: "を ", ruby: "", ps: 0.5, pl: 0.5 } ] },
                { text: "見た", a: 1, b: 2 }
            ]
            spans: [ { from: 0, to: 1, kind: "g" } ]
        }
    )",
        QUrl(u"qrc:/tst_lyricline/Line.qml"_s));
    // The component has no parent to hand the object to, so the pointer here owns it.
    std::unique_ptr<QObject> object(component.create());
    // When the QML does not load, create() returns null and errorString() says why.
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *line = qobject_cast<LyricLine *>(object.get());
    QVERIFY(line);
    // Laid out once, as it is made: a list places a new line by its height before any frame.
    QCOMPARE(line->layoutCount(), 1);
    QVERIFY(line->implicitHeight() > 0);
    QCOMPARE(line->segmentList().size(), 2);
    const LyricSegment &first = line->segmentList()[0];
    QCOMPARE(first.parts.size(), 2);
    // The keys of the script object end up in the matching fields. The second segment leaves out
    // parts altogether, which is accepted.
    QCOMPARE(first.parts[0], (LyricPart { u"夢"_s, u"ゆめ"_s, 0, 0.5 }));
    QCOMPARE(first.parts[1].ps, 0.5);
    QCOMPARE(line->spanList(), (QList<vell::LyricSpan> { { 0, 1, u"g"_s } }));
    // The time of 1.5 lies halfway through the second segment, which runs from 1 to 2, and Current
    // was set from QML by name.
    QCOMPARE(line->progress(1), 0.5);
    QCOMPARE(line->horizontalAlignment(), LyricLine::AlignHCenter);
    QVERIFY(line->layout().hasRuby);
    QCOMPARE(line->segmentsVariant().size(), 2);
}

namespace {
// Reaches the paint-node update that the scene graph calls.
class FrameLine : public LyricLine
{
public:
    using LyricLine::LyricLine;
    // updatePaintNode() cannot be called from outside the class, hence the subclass. The caller
    // passes back the node from the last call, as the scene graph does, and null the first time.
    QSGNode *frame(QSGNode *node) { return updatePaintNode(node, nullptr); }
};
} // namespace

// Counts the child nodes as a line goes from coming to current to sung. A line at rest needs one
// node per row; only the current line is split up by run.
void TestLyricLine::onlyTheCurrentLineHasNodesPerRun()
{
    QQuickWindow window;
    window.resize(300, 200);
    auto *line = new FrameLine(window.contentItem());
    line->setFont(monoFont(20));
    // Six and a half characters hold three segments of two, so the six segments split three and
    // three.
    line->setWidth(6.5 * charAdvance(monoFont(20)));
    // Six segments of two characters on two rows, one with a reading.
    QList<LyricSegment> segs = segmentsOf({ u"ab"_s, u"cd"_s, u"ef"_s, u"gh"_s, u"ij"_s, u"kl"_s }, 0, 1);
    segs[1].parts = { LyricPart { u"cd"_s, u"x"_s, 0, 1 } };
    line->setSegments(segs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(line->rowCount(), 2);

    QSGNode *node = line->frame(nullptr);
    QVERIFY(node);
    QCOMPARE(node->childCount(), 2); // a line to come: one node per row
    line->setFill(LyricLine::Fill::Current);
    // At 2.5 two segments are sung, the third is half filled and three are still to come.
    line->setTime(2.5);
    node = line->frame(node);
    QVERIFY(node->childCount() > 6 + 1); // the run that fills, and those to come, in pieces
    // All sung: each run and its reading settle into one node.
    line->setTime(6.5);
    node = line->frame(node);
    // Six runs and the one reading above "cd".
    QCOMPARE(node->childCount(), 6 + 1);
    line->setFill(LyricLine::Fill::Past);
    const int rasters = line->rasterCount();
    node = line->frame(node);
    // Once it is Past the line goes back to one node per row, as before it was sung.
    QCOMPARE(node->childCount(), 2);
    QCOMPARE(line->rasterCount(), rasters); // switching kinds of nodes draws nothing again
    // The nodes came from direct calls and were never handed to a scene graph, so the test has to
    // delete them.
    delete node;
}

namespace {

// The pixels the window shows, as painted frame after frame (the window's own grab paints it all anew).
QImage shownPixels(QQuickWindow &window)
{
    // Brought to one format so that comparing two shots compares their colours and not how the
    // platform stores them.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A Stage whose line differs from another FillStage only in fill state and time, so that two of
// them can be compared pixel by pixel.
struct FillStage : Stage {
    explicit FillStage(LyricLine::Fill fill, double time)
    {
        QFont font = monoFont(36);
        // Asks for smooth glyph edges, whose half-covered pixels would show if a strip were cut
        // wrongly or painted twice.
        font.setStyleStrategy(QFont::PreferAntialias);
        line->setFont(font);
        // Half transparent, so a place painted again without being cleared first would come out
        // darker than it should.
        line->setShadowColor(QColor(0, 0, 0, 160));
        // Glyphs with soft edges on both sides of every edge; one token read above.
        QList<LyricSegment> segs = segmentsOf({ u"sing "_s, u"along "_s, u"owl "_s, u"jazz"_s }, 0, 0.8);
        segs[1].parts = { LyricPart { u"along "_s, u"ala"_s, 0, 1 } };
        line->setSegments(segs);
        line->setFill(fill);
        line->setTime(time);
        window.setColor(QColor(40, 44, 52));
    }
};

// Asks for one frame and waits until it is shown. The spy exists before the request so the signal
// cannot be missed; after 2 s without a frame the result is false.
bool framed(QQuickWindow &window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return swapped.wait(2000);
}

} // namespace

// The step is the lyric time between two frames. It sets how far the edge moves at once, from
// about a texel to nearly half of a 0.8 s segment.
void TestLyricLine::framesPaintWhatARepaintPaints_data()
{
    QTest::addColumn<double>("step");
    QTest::addRow("a texel or so a frame") << 0.004;
    QTest::addRow("several texels a frame") << 0.017;
    QTest::addRow("past the slices in one frame") << 0.35;
}

// Frame by frame the line repaints only what the edge crossed; what it shows must be what a window drawing
// it whole at that time shows, soft glyph edges and shadow included, and once sung, what a sung line shows.
void TestLyricLine::framesPaintWhatARepaintPaints()
{
    QFETCH(double, step);
    FillStage stage(LyricLine::Fill::Current, 0);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    // One frame at time 0 comes first, so that the later frames have something to build on.
    QVERIFY(framed(stage.window));
    int compared = 0;
    // The four segments end at 4 × 0.8 = 3.2, so the steps also cover the moment when the last one
    // becomes full.
    for (int i = 1; i * step < 3.4; ++i) {
        const double time = i * step;
        stage.line->setTime(time);
        QVERIFY(framed(stage.window));
        // A fresh window for each frame would be slow, so the comparison is made about every 0.3
        // s: roughly every 75th frame at a step of 0.004, every 17th at 0.017 and every one at
        // 0.35.
        if (i % std::max(1, int(0.3 / step)) != 0)
            continue;
        // A new window has no earlier frame to build on, so it paints the whole line at this time.
        FillStage whole(LyricLine::Fill::Current, time);
        QVERIFY(QTest::qWaitForWindowExposed(&whole.window));
        QVERIFY(framed(whole.window));
        QVERIFY2(shownPixels(stage.window) == shownPixels(whole.window), qPrintable(u"at %1 s"_s.arg(time)));
        ++compared;
    }
    // Makes sure that the loop did compare. The largest step gives the fewest comparisons, nine,
    // as 9 × 0.35 = 3.15 is the last time below 3.4.
    QVERIFY(compared >= 8);
    // Past the end of each segment, the line that was filled step by step must look exactly like
    // one drawn as Past.
    stage.line->setTime(3.4);
    QVERIFY(framed(stage.window));
    FillStage sungLine(LyricLine::Fill::Past, 3.4);
    QVERIFY(QTest::qWaitForWindowExposed(&sungLine.window));
    QVERIFY(framed(sungLine.window));
    QCOMPARE(shownPixels(stage.window), shownPixels(sungLine.window));
}

namespace {

// Three tokens and a bracket: "ab" "cd" "(" "ef", with a grammar span over cd..ef.
QList<LyricSegment> tokenSegments()
{
    // A segment counts as a token when it has parts, here one part that covers all of it. The
    // bracket below has none and so is plain text.
    auto token = [](const QString &text, double a) {
        return LyricSegment { text, a, a + 1, { LyricPart { text, {}, 0, 1 } } };
    };
    return { token(u"ab"_s, 0), token(u"cd"_s, 1), LyricSegment { u"("_s, 2, 2.2, {} }, token(u"ef"_s, 2.2) };
}

} // namespace

// Follows a pointer across tokens and a bracket and checks hover, cursor, signals and clicks.
// Hover results are waited for, since they may arrive after the mouse event has been sent.
void TestLyricLine::tokensAnswerThePointer()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    stage.line->setSegments(tokenSegments());
    stage.line->setTokensInteractive(true);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    QSignalSpy entered(stage.line, &LyricLine::tokenEntered);
    QSignalSpy exited(stage.line, &LyricLine::tokenExited);
    QSignalSpy clicked(stage.line, &LyricLine::tokenClicked);
    // Gives the middle of a segment in window coordinates, which the QTest mouse functions expect.
    auto at
        = [&stage](int segment) { return stage.line->mapToScene(stage.line->segmentRect(segment).center()).toPoint(); };

    QTest::mouseMove(&stage.window, at(1));
    QTRY_COMPARE(stage.line->hoveredSegment(), 1);
    QCOMPARE(entered.size(), 1);
    QCOMPARE(entered[0][0].toInt(), 1);
    // The signal carries the token's box in scene coordinates, not in those of the line.
    QCOMPARE(entered[0][1].toRectF(), stage.line->mapRectToScene(stage.line->segmentRect(1)));
    QCOMPARE(stage.line->cursor().shape(), Qt::WhatsThisCursor);
    // A bracket is plain text: moving onto it leaves the token.
    QTest::mouseMove(&stage.window, at(2));
    QTRY_COMPARE(stage.line->hoveredSegment(), -1);
    QCOMPARE(exited.size(), 1);
    // Entering the bracket was not announced: the count is still the one from the token before.
    QCOMPARE(entered.size(), 1);
    QVERIFY(stage.line->cursor().shape() != Qt::WhatsThisCursor);
    // From one token straight to the next: the first is left before the second is entered.
    QTest::mouseMove(&stage.window, at(3));
    QTRY_COMPARE(stage.line->hoveredSegment(), 3);
    QTest::mouseMove(&stage.window, at(1));
    QTRY_COMPARE(stage.line->hoveredSegment(), 1);
    QCOMPARE(exited.last()[0].toInt(), 3);
    QCOMPARE(entered.last()[0].toInt(), 1);

    // A click on a token is the line's own; elsewhere it is passed on.
    QTest::mouseClick(&stage.window, Qt::LeftButton, {}, at(3));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toInt(), 3);
    QTest::mouseClick(&stage.window, Qt::LeftButton, {}, at(2));
    // The click on the bracket added nothing.
    QCOMPARE(clicked.size(), 1);

    // Time passing under a pointer resting on a token asks nothing of the layout and signals nothing.
    QTest::mouseMove(&stage.window, at(1));
    // The hover has to settle before the counters are read, or the enter caused by this move would
    // be blamed on the time steps.
    QTRY_COMPARE(stage.line->hoveredSegment(), 1);
    const qsizetype enters = entered.size();
    const int layouts = stage.line->layoutCount();
    stage.line->setFill(LyricLine::Fill::Current);
    for (double t = 0; t < 3; t += 0.25) {
        stage.line->setTime(t);
        // Runs the event loop, so that hover events caused by a change in the item would be
        // delivered and counted.
        QTest::qWait(5);
    }
    QCOMPARE(stage.line->layoutCount(), layouts);
    QCOMPARE(entered.size(), enters);

    // Not interactive (the overlay): no hover, no clicks.
    stage.line->setTokensInteractive(false);
    // Switching interaction off drops the hover at once, without waiting for the pointer to move.
    QCOMPARE(stage.line->hoveredSegment(), -1);
    QTest::mouseClick(&stage.window, Qt::LeftButton, {}, at(1));
    QCOMPARE(clicked.size(), 1);
}

// The highlighted group is worked out from the spans, and drawing it must neither depend on the
// marks being shown nor rasterise the text again.
void TestLyricLine::highlightGroupFollowsSpans()
{
    Stage stage;
    stage.line->setFont(monoFont(40));
    stage.line->setSegments(tokenSegments());
    stage.line->setSpans({ { 1, 3, u"g"_s } });
    const QColor highlight(0, 255, 0);
    stage.line->setHighlightColor(highlight);
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    auto between = [&stage](int segment) {
        // The top of the row over the token: the background is there, no glyph is.
        const QRectF box = stage.line->segmentRect(segment);
        return stage.line->mapToScene(QPointF(box.center().x(), box.top() + 2));
    };

    // The group is the token and the tokens that share a span with it (the bracket is no token).
    stage.line->setHighlightSegment(1);
    QCOMPARE(stage.line->highlightGroup(), (QList<int> { 1, 3 }));
    // One box for each token and not a single box across both, because the bracket between them is
    // left out.
    QCOMPARE(stage.line->highlightRects().size(), 2);
    stage.line->setHighlightSegment(0);
    // A token that no span covers forms a group of its own.
    QCOMPARE(stage.line->highlightGroup(), (QList<int> { 0 }));
    stage.line->setHighlightSegment(2);
    // The bracket lies inside the span but is no token, so highlighting it gives an empty group.
    QVERIFY(stage.line->highlightGroup().isEmpty());

    // Starting from the other end of the span gives the same group, so the box over segment 1 must
    // light up as well.
    stage.line->setHighlightSegment(3);
    QImage shot = stage.grab();
    QVERIFY(isColor(shot, between(1), highlight));
    QVERIFY(isColor(shot, between(3), highlight));
    QVERIFY(isColor(shot, between(0), Qt::black));
    // With the marks off the group is still highlighted.
    stage.line->setMarksVisible(false);
    shot = stage.grab();
    QVERIFY(isColor(shot, between(1), highlight));
    stage.line->setHighlightSegment(-1);
    shot = stage.grab();
    QVERIFY(isColor(shot, between(1), Qt::black));
    // The highlight came, stayed without marks and went again on the first rasterisation, so it is
    // drawn separately from the text.
    QCOMPARE(stage.line->rasterCount(), 1);
}

void TestLyricLine::highlightIsLinearInSpans_data()
{
    QTest::addColumn<int>("tokens");
    QTest::addColumn<int>("spans");
    // The longest line an analysis may have, with every span it may have, each over the whole line;
    // then ten times the tokens and spans.
    QTest::addRow("widest accepted line") << 200 << 400;
    QTest::addRow("2000 tokens, 2000 spans") << 2000 << 2000;
}

// Times a change of highlight in the worst case, where each span covers the whole line and all
// tokens form one group.
void TestLyricLine::highlightIsLinearInSpans()
{
    QFETCH(int, tokens);
    QFETCH(int, spans);
    Stage stage;
    stage.line->setFont(monoFont(12));
    QList<LyricSegment> segs;
    for (int i = 0; i < tokens; ++i) {
        const QString text = i % 2 ? u"b"_s : u"a"_s;
        // One character per token, each with a single part, since only segments with parts can
        // join a group.
        segs.append(LyricSegment { text, double(i), i + 1.0, { LyricPart { text, {}, 0, 1 } } });
    }
    stage.line->setSegments(segs);
    // Collecting the group span by span would touch 2000 × 2000 = 4 million entries in the larger
    // case.
    stage.line->setSpans(QList<vell::LyricSpan>(spans, vell::LyricSpan { 0, tokens - 1, u"f"_s }));
    stage.line->setHighlightColor(QColor(0, 255, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
    // The first drawing rasterises the text; it is done before the clock starts so that only the
    // highlight is measured.
    stage.grab();

    // Each hover draws the group again: the group, its boxes and a frame.
    constexpr int hovers = 5;
    QElapsedTimer clock;
    clock.start();
    for (int h = 0; h < hovers; ++h) {
        // The highlighted token is 0, 7, 14, 21 and then 28, a different one each time, so setting
        // it is always a real change.
        stage.line->setHighlightSegment(h * 7 % tokens);
        // Each token shares a span with all the others, so the group must hold the entire line.
        QCOMPARE(stage.line->highlightGroup().size(), tokens);
        QVERIFY(!stage.line->highlightRects().isEmpty());
        stage.grab();
    }
    const double perHover = double(clock.elapsed()) / hovers;
    qInfo("%d tokens, %d spans: %.1f ms per hover", tokens, spans, perHover);
    // Quadratic work took seconds here; linear takes milliseconds. Generous for a slow, loaded host.
    QVERIFY2(perHover < 400, qPrintable(u"%1 ms per hover"_s.arg(perHover)));
}

QTEST_MAIN(TestLyricLine)
#include "tst_lyricline.moc"
