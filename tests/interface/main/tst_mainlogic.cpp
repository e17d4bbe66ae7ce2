// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/format.h"
#include "interface/main/notices.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestMainLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clock_data();
    void clock();
    void offset_data();
    void offset();
    void avatar_data();
    void avatar();
    void noticeTiming();
};

void TestMainLogic::clock_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << u"0:00"_s;
    QTest::addRow("59.99 floors") << 59.99 << u"0:59"_s;
    QTest::addRow("an hour") << 3600.0 << u"60:00"_s;
    QTest::addRow("75 minutes") << 4500.0 << u"75:00"_s;
    QTest::addRow("negative") << -3.0 << u"0:00"_s;
    QTest::addRow("nan") << qQNaN() << u"0:00"_s;
    QTest::addRow("61.5") << 61.5 << u"1:01"_s;
}

void TestMainLogic::clock()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(vell::format::clock(seconds), text);
}

void TestMainLogic::offset_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << u"+0.00s"_s;
    QTest::addRow("minus a quarter") << -0.25 << u"-0.25s"_s;
    QTest::addRow("one and a half") << 1.5 << u"+1.50s"_s;
    QTest::addRow("tiny negative") << -0.001 << u"+0.00s"_s;
    QTest::addRow("negative zero") << -0.0 << u"+0.00s"_s;
}

void TestMainLogic::offset()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(vell::format::offset(seconds), text);
}

void TestMainLogic::avatar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("letter");
    QTest::addRow("display name") << u"mika"_s << u"x@y"_s << u"M"_s;
    QTest::addRow("e-mail only") << QString() << u"kai@example.com"_s << u"K"_s;
    QTest::addRow("neither") << QString() << QString() << u"?"_s;
    QTest::addRow("blank name") << u"  "_s << u"ren@x"_s << u"R"_s;
    QTest::addRow("cjk") << u"美香"_s << QString() << u"美"_s;
    QTest::addRow("astral") << u"𠮷野"_s << QString() << u"𠮷"_s;
}

void TestMainLogic::avatar()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, letter);
    QCOMPARE(vell::format::avatarLetter(name, email), letter);
}

// The last of two quick notices keeps its full time.
void TestMainLogic::noticeTiming()
{
    vell::NoticeStore store;
    QSignalSpy spy(&store, &vell::NoticeStore::changed);
    store.show(u"one"_s);
    QCOMPARE(store.seq(), 1);
    QVERIFY(store.visible());
    QTest::qWait(1000);
    store.show(u"two"_s, u"error"_s);
    QCOMPARE(store.msg(), u"two"_s);
    QCOMPARE(store.kind(), u"error"_s);
    QCOMPARE(store.seq(), 2);
    QTest::qWait(vell::NoticeStore::DurationMs - 300);
    QVERIFY(store.visible());
    QTRY_VERIFY_WITH_TIMEOUT(!store.visible(), 1000);
    QCOMPARE(store.seq(), 2);
    QCOMPARE(spy.count(), 3);
}

QTEST_GUILESS_MAIN(TestMainLogic)
#include "tst_mainlogic.moc"
