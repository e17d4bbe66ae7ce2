// SPDX-License-Identifier: GPL-3.0-or-later
// Outside texts cut to a length that can be laid out.
#include "core/boundedtext.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;

class TestBoundedText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cut_data();
    void cut();
    void megabyteIsCutFast();
};

void TestBoundedText::cut_data()
{
    const QString face = u"\U0001F600"_s; // a surrogate pair
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one grapheme of 8 units
    const QString eAcute = u"e\u0301"_s; // base and combining mark
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<QString>("expected");
    QTest::addRow("short stays") << u"Wrong password"_s << 200 << false << u"Wrong password"_s;
    QTest::addRow("exactly the limit") << u"abcde"_s << 5 << false << u"abcde"_s;
    QTest::addRow("one over") << u"abcdef"_s << 5 << false << u"abcd…"_s;
    QTest::addRow("empty") << QString() << 5 << false << QString();
    QTest::addRow("no room") << u"abc"_s << 0 << false << QString();
    QTest::addRow("pair not split") << (u"abc"_s + face + u"xyz"_s) << 5 << false << u"abc…"_s;
    QTest::addRow("pair kept whole") << (u"ab"_s + face + u"xyz"_s) << 5 << false << (u"ab"_s + face + u"…"_s);
    QTest::addRow("mark stays with its base") << (u"abc"_s + eAcute + u"xyz"_s) << 5 << false << u"abc…"_s;
    QTest::addRow("emoji sequence whole") << (u"a"_s + family + u"b"_s) << 6 << false << u"a…"_s;
    QTest::addRow("only a long grapheme") << (family + family) << 4 << false << u"\U0001F468\u200D…"_s;
    QTest::addRow("trailing blanks dropped") << u"ab   cdefgh"_s << 6 << false << u"ab…"_s;
    QTest::addRow("han") << u"這是一個很長的錯誤訊息"_s << 5 << false << u"這是一個…"_s;
    QTest::addRow("lines kept in a message") << u"a\nb"_s << 10 << false << u"a\nb"_s;
    QTest::addRow("a name is one line") << u"Mika\nSato\t"_s << 80 << true << u"Mika Sato "_s;
    QTest::addRow("a long name is one line") << u"Mi\nka Sato"_s << 6 << true << u"Mi ka…"_s;
}

void TestBoundedText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(bool, oneLine);
    QFETCH(QString, expected);
    const QString got = bounded::cut(text, max, oneLine);
    QCOMPARE(got, expected);
    QVERIFY(got.size() <= std::max(0, max));
    if (!got.isEmpty())
        QVERIFY(!got.back().isHighSurrogate());
}

void TestBoundedText::megabyteIsCutFast()
{
    const QString huge(1 << 20, u'x');
    QElapsedTimer clock;
    clock.start();
    const QString message = bounded::message(huge);
    const QString name = bounded::name(huge);
    QVERIFY(clock.elapsed() < 200);
    QCOMPARE(message.size(), bounded::MessageChars);
    QCOMPARE(name.size(), bounded::NameChars);
    QVERIFY(message.endsWith(u'…'));
}

QTEST_GUILESS_MAIN(TestBoundedText)
#include "tst_boundedtext.moc"
