// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/columnglide.h"
#include "interface/lyricview/lyricdriver.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using vell::ColumnGlide;

namespace {

// Stands in for the list: a writable contentY that records every write.
class Column : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double contentY READ contentY WRITE setContentY)
public:
    double contentY() const { return m_y; }
    void setContentY(double y)
    {
        m_y = y;
        writes.append(y);
    }
    QList<double> writes;

private:
    double m_y = 0;
};

} // namespace

class TestColumnGlide : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void curve();
    void glidesInWholePixelsToTheEnd();
    void startsOverFromWhereItIs();
};

void TestColumnGlide::curve()
{
    const int length = vell::LyricDriver::GlideMs;
    // Whole pixels at both ends, past them and in between; most of the way in the first third.
    QCOMPARE(ColumnGlide::at(100, 180, 0), 100.0);
    QCOMPARE(ColumnGlide::at(100, 180, length), 180.0);
    QCOMPARE(ColumnGlide::at(100, 180, 2 * length), 180.0);
    QCOMPARE(ColumnGlide::at(100, 180, -5), 100.0);
    QVERIFY(ColumnGlide::at(100, 180, length / 3) > 160);
    QCOMPARE(ColumnGlide::at(180, 100, length), 100.0);
    double last = 100;
    for (int ms = 0; ms <= length; ms += 4) {
        const double y = ColumnGlide::at(100, 180, ms);
        QCOMPARE(y, std::round(y));
        QVERIFY2(y >= last, qPrintable(QString::number(ms)));
        last = y;
    }
}

void TestColumnGlide::glidesInWholePixelsToTheEnd()
{
    Column column;
    ColumnGlide glide;
    glide.setTarget(&column);
    QSignalSpy running(&glide, &ColumnGlide::runningChanged);
    glide.start(10.4, 90.6);
    QVERIFY(glide.running());
    QCOMPARE(glide.to(), 91.0);
    QCOMPARE(column.contentY(), 10.0); // at once, not a frame later
    QTRY_VERIFY(!glide.running());
    QCOMPARE(column.contentY(), 91.0);
    QVERIFY(column.writes.size() > 3);
    for (double y : column.writes)
        QCOMPARE(y, std::round(y));
    // A value is written only when it changes.
    for (qsizetype i = 1; i < column.writes.size(); ++i)
        QVERIFY(column.writes[i] != column.writes[i - 1]);
    QVERIFY(running.size() >= 2);
}

void TestColumnGlide::startsOverFromWhereItIs()
{
    Column column;
    ColumnGlide glide;
    glide.setTarget(&column);
    glide.start(0, 200);
    QTRY_VERIFY(column.contentY() > 20);
    glide.start(column.contentY(), 50); // the song went back mid-glide
    QCOMPARE(glide.to(), 50.0);
    QTRY_VERIFY(!glide.running());
    QCOMPARE(column.contentY(), 50.0);
    glide.start(0, 300);
    glide.stop();
    QVERIFY(!glide.running());
    QCOMPARE(column.contentY(), 0.0); // stops where it is
    // A target without contentY is refused with a warning, and nothing is written.
    QObject other;
    QTest::ignoreMessage(QtWarningMsg, "ColumnGlide: QObject has no writable contentY");
    glide.setTarget(&other);
    glide.start(0, 10);
    QTRY_VERIFY(!glide.running());
}

QTEST_MAIN(TestColumnGlide)
#include "tst_columnglide.moc"
