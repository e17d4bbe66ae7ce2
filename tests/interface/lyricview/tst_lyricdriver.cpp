// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricdriver.h"
#include "interface/lyricview/lyricline.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::LyricDriver;
using vell::TimedLine;
using vell::TimedSeg;

namespace {

// Lines at 10 and 14 (two segments each, 10.0–10.5–11.0 and 14.0–14.5–15.0) and a third at 14 again.
QList<TimedLine> song()
{
    // The text is split after its first character, and the two segments meet at the half second,
    // so there is no gap within a line where nothing fills.
    auto line = [](double start, const QString &text) {
        return TimedLine { start, start + 1, text,
            { TimedSeg { text.left(1), start, start + 0.5 }, TimedSeg { text.mid(1), start + 0.5, start + 1 } } };
    };
    return { line(10, u"ab"_s), line(14, u"cd"_s), line(14, u"ef"_s) };
}

// A playback position set by hand. The driver reads it through source(), so a test moves time by
// assigning position. The returned function keeps a pointer to this Clock, which must therefore
// outlive the driver; the tests declare it first.
struct Clock {
    double position = 0;
    LyricDriver::PositionSource source()
    {
        return [this] { return position; };
    }
};

} // namespace

// Tests a LyricDriver in two ways: with step() called by hand where exact values matter, and by
// waiting on its own timer and animation tick where waking up and filling are the point.
class TestLyricDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void currentLineAndProgress_data();
    void currentLineAndProgress();
    void fillsOnlyWhileASegmentFills_data();
    void fillsOnlyWhileASegmentFills();
    void sleepsUntilTheNextChange();
    void writesTheCurrentItemsTime();
    void newLinesAnnounceAgain();
    void logsFramesOnlyWhenAsked();
};

void TestLyricDriver::currentLineAndProgress_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<double>>("progress");
    // A line becomes current 0.15 s before it starts, here at 9.85. Before that the index is −1
    // and the progress list is empty.
    QTest::newRow("before the lead") << 9.8 << 0.0 << -1 << QList<double> {};
    QTest::newRow("within the lead") << 9.9 << 0.0 << 0 << QList<double> { 0, 0 };
    QTest::newRow("first segment half") << 10.25 << 0.0 << 0 << QList<double> { 0.5, 0 };
    // 0.0001 s into a segment of 0.5 s is 0.0002, which rounds to 0 at three decimals.
    QTest::newRow("three decimals") << 10.0001 << 0.0 << 0 << QList<double> { 0.0, 0 };
    QTest::newRow("after its end") << 12.0 << 0.0 << 0 << QList<double> { 1, 1 };
    // Of two lines with the same start the later one is current.
    QTest::newRow("same start") << 13.9 << 0.0 << 2 << QList<double> { 0, 0 };
    // The offset is added to the player position: 9.0 + 1.25 = 10.25, the lyric time of the
    // half-filled row above.
    QTest::newRow("offset shifts lyric time") << 9.0 << 1.25 << 0 << QList<double> { 0.5, 0 };
    // The last line stays current, fully sung, however long the song goes on.
    QTest::newRow("long after") << 100.0 << 0.0 << 2 << QList<double> { 1, 1 };
}

void TestLyricDriver::currentLineAndProgress()
{
    QFETCH(double, position);
    QFETCH(double, offset);
    QFETCH(int, current);
    QFETCH(QList<double>, progress);
    Clock clock { position };
    LyricDriver driver;
    driver.setPositionSource(clock.source());
    driver.setLines(song());
    driver.setOffset(offset);
    driver.step();
    QCOMPARE(driver.currentIndex(), current);
    QCOMPARE(driver.time(), position + offset);
    // progress() is copied into a QList so that it can be compared with the expected list.
    QCOMPARE(QList<double>(driver.progress().begin(), driver.progress().end()), progress);
}

void TestLyricDriver::fillsOnlyWhileASegmentFills_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("filling");
    QTest::newRow("filling") << 10.2 << true << true << true;
    QTest::newRow("paused") << 10.2 << false << true << false;
    QTest::newRow("not shown") << 10.2 << true << false << false;
    // The line has been current since 9.85, but its first segment starts only at 10.0.
    QTest::newRow("lead, before the first segment") << 9.95 << true << true << false;
    // The line that ended at 11.0 is still current with both segments full, and the next one takes
    // over at 13.85.
    QTest::newRow("between lines") << 12.0 << true << true << false;
    QTest::newRow("before any line") << 2.0 << true << true << false;
}

void TestLyricDriver::fillsOnlyWhileASegmentFills()
{
    QFETCH(double, position);
    QFETCH(bool, playing);
    QFETCH(bool, active);
    QFETCH(bool, filling);
    Clock clock { position };
    LyricDriver driver;
    driver.setPositionSource(clock.source());
    driver.setLines(song());
    driver.setPlaying(playing);
    // No step() follows: setting the lines and the two flags must bring the filling state up to
    // date by itself.
    driver.setActive(active);
    QCOMPARE(driver.filling(), filling);
    // The tick for each frame runs exactly while a segment fills and at no other time.
    QCOMPARE(driver.ticking(), filling);
    // Nothing runs by itself while paused or hidden.
    if (!playing || !active)
        QVERIFY(!driver.sleeping() && driver.nextChangeIn() < 0);
}

void TestLyricDriver::sleepsUntilTheNextChange()
{
    Clock clock { 12.0 };
    LyricDriver driver;
    driver.setPositionSource(clock.source());
    driver.setLines(song());
    driver.setActive(true);
    driver.setPlaying(true);
    // Between lines: asleep until the next line's lead time (14 − 0.15).
    QVERIFY(!driver.filling());
    QVERIFY(driver.sleeping());
    // 13.85 − 12.0 = 1.85 s. The comparison is in whole milliseconds because these binary
    // fractions do not subtract exactly.
    QCOMPARE(qRound(driver.nextChangeIn() * 1000), 1850);
    // Within a line's lead: asleep until its first segment starts.
    clock.position = 9.9;
    driver.step();
    QCOMPARE(qRound(driver.nextChangeIn() * 1000), 100);
    // Before any line: the first line's lead.
    clock.position = 0;
    driver.step();
    // The first line starts at 10 and its lead at 9.85, which is the whole wait from position 0.
    QCOMPARE(qRound(driver.nextChangeIn() * 1000), 9850);

    // The wake-up steps once and finds the line filling.
    clock.position = 9.95;
    // This step arms the timer for the 50 ms left until 10.0. The clock is then moved without
    // another step, so only the timer can notice it.
    driver.step();
    // Created after the step, so it counts nothing but the change made by the wake-up.
    QSignalSpy filling(&driver, &LyricDriver::fillingChanged);
    clock.position = 10.1; // as if 150 ms passed; the timer fires after about 50
    QTRY_VERIFY_WITH_TIMEOUT(driver.filling(), 1000);
    QCOMPARE(filling.count(), 1);
    QCOMPARE(driver.currentIndex(), 0);
    // Filling, it steps on the animation clock by itself.
    QVERIFY(driver.ticking());
    QSignalSpy steps(&driver, &LyricDriver::stepped);
    clock.position = 10.3;
    // The test calls no step() here, so the three steps must come from the animation clock.
    QTRY_VERIFY_WITH_TIMEOUT(steps.count() >= 3, 1000);
    QCOMPARE(driver.time(), 10.3);

    // The last line's last segment done: nothing left to wake for.
    clock.position = 20;
    // 20 lies past 15.0, where the last segment ends, and no later line is left to wait for.
    driver.step();
    QVERIFY(!driver.filling());
    QVERIFY(!driver.sleeping());
    QVERIFY(!driver.ticking());
}

void TestLyricDriver::writesTheCurrentItemsTime()
{
    Clock clock { 10.25 };
    LyricDriver driver;
    driver.setPositionSource(clock.source());
    driver.setLines(song());
    vell::LyricLine first;
    vell::LyricLine second;
    driver.attachLine(0, &first);
    QCOMPARE(first.time(), 10.25); // attached while current: gets the time at once
    driver.attachLine(1, &second);
    clock.position = 10.4;
    driver.step();
    QCOMPARE(first.time(), 10.4);
    QCOMPARE(second.time(), 0.0); // not current: never written
    // An item that goes away is forgotten, not written.
    {
        vell::LyricLine gone;
        // Takes index 0 over from first and is destroyed at the end of this block while still
        // attached.
        driver.attachLine(0, &gone);
    }
    // Nothing is compared here: the step would write to the destroyed item if the driver still
    // held it.
    driver.step();
    driver.attachLine(7, &second); // out of range: ignored
}

void TestLyricDriver::newLinesAnnounceAgain()
{
    Clock clock { 10.25 };
    LyricDriver driver;
    driver.setPositionSource(clock.source());
    QSignalSpy current(&driver, &LyricDriver::currentIndexChanged);
    driver.setLines(song());
    QCOMPARE(driver.currentIndex(), 0);
    const auto before = current.count();
    QVERIFY(before >= 1);
    // Other lines with the same current index: still announced, since the view was built anew.
    QList<TimedLine> other = song();
    other[0].text = u"xy"_s;
    driver.setLines(other);
    QCOMPARE(driver.currentIndex(), 0);
    QVERIFY(current.count() > before);
    // An empty song takes the index back to −1 and leaves no progress of the old line behind.
    driver.setLines({});
    QCOMPARE(driver.currentIndex(), -1);
    QVERIFY(driver.progress().empty());
}

namespace {
// A Qt message handler is a plain function that takes no user data, so it collects its lines in a
// variable at file level.
QStringList frameLines;
void keepFrameLines(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Messages of other categories are swallowed while this handler is installed.
    if (context.category && QByteArray(context.category) == "vell.frames")
        frameLines.append(message);
}
} // namespace

// Runs the same scene twice, first with the frame category off, when a requested frame must log
// nothing, then with it on, when the log must tell a filling segment from a gliding column.
void TestLyricDriver::logsFramesOnlyWhenAsked()
{
    const QtMessageHandler previous = qInstallMessageHandler(keepFrameLines);
    frameLines.clear();
    for (const bool on : { false, true }) {
        QLoggingCategory::setFilterRules(on ? u"vell.frames.debug=true"_s : QString());
        Clock clock { 10.25 };
        QQuickWindow window;
        // The log names the window by its size, and the pattern below expects 200x100.
        window.resize(200, 100);
        vell::LyricLine line;
        line.setSize(QSizeF(200, 50));
        line.setParentItem(window.contentItem());
        LyricDriver driver;
        driver.setPositionSource(clock.source());
        driver.setLines(song());
        driver.setPlaying(true);
        driver.setActive(true);
        driver.attachLine(0, &line);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!on) {
            window.update();
            QTest::qWait(100);
            QVERIFY2(frameLines.isEmpty(), qPrintable(frameLines.join(u'\n')));
            continue;
        }
        // A segment fills: frames say so, with the window they belong to (indexOf matches whole lines).
        const QRegularExpression fill(u"^frame \\d+ ns fill step \\d+ ns window 200x100$"_s);
        QTRY_VERIFY2(frameLines.indexOf(fill) >= 0, qPrintable(frameLines.join(u'\n')));
        // The next line comes: the column glides.
        clock.position = 14.1;
        // At 14.1 the current index goes from 0 to 2. The step comes before the list is cleared,
        // so the lines matched below were logged after the change.
        driver.step();
        frameLines.clear();
        window.update();
        QTRY_VERIFY2(frameLines.indexOf(QRegularExpression(u"^frame \\d+ ns glide .*"_s)) >= 0,
            qPrintable(frameLines.join(u'\n')));
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

// Written out instead of using QTEST_MAIN because the graphics API and the platform have to be
// chosen before the application object and the first window exist.
int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Offscreen is only the default: a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestLyricDriver test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lyricdriver.moc"
