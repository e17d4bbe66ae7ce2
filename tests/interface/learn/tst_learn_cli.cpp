// SPDX-License-Identifier: GPL-3.0-or-later
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLearnCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void run_data();
    void run();
};

// Exit 0 with the result on stdout, 2 with the usage on stderr.
void TestLearnCli::run_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::addRow("reading") << QStringList { u"ruby"_s, u"目覚まし"_s, u"めざまし"_s } << 0
                             << QByteArray(R"([{"text":"目覚","ruby":"めざ"},{"text":"まし"}])"
                                           "\n")
                             << QByteArray();
    QTest::addRow("lemma") << QStringList { u"ruby"_s, u"書いた"_s, u"--lemma"_s, u"書く"_s, u"かく"_s } << 0
                           << QByteArray(R"([{"text":"書","ruby":"か"},{"text":"いた"}])"
                                         "\n")
                           << QByteArray();
    // An empty reading is none: the dictionary form still speaks.
    QTest::addRow("lemma after an empty reading")
        << QStringList { u"ruby"_s, u"書いた"_s, QString(), u"--lemma"_s, u"書く"_s, u"かく"_s } << 0
        << QByteArray(R"([{"text":"書","ruby":"か"},{"text":"いた"}])"
                      "\n")
        << QByteArray();
    QTest::addRow("kana only") << QStringList { u"ruby"_s, u"ひかり"_s, u"ひかり"_s } << 0
                               << QByteArray(R"([{"text":"ひかり"}])"
                                             "\n")
                               << QByteArray();
    QTest::addRow("hiragana") << QStringList { u"hiragana"_s, u"ミルクパン ー ヷ"_s } << 0
                              << QByteArray("みるくぱん ー ヷ\n") << QByteArray();
    const QByteArray rubyUsage("usage: mabble-vell-cli ruby TEXT [READING] [--lemma LEMMA LEMMA-READING]\n");
    QTest::addRow("ruby without text") << QStringList { u"ruby"_s } << 2 << QByteArray() << rubyUsage;
    QTest::addRow("lemma without its reading")
        << QStringList { u"ruby"_s, u"書いた"_s, u"--lemma"_s, u"書く"_s } << 2 << QByteArray() << rubyUsage;
    QTest::addRow("too many words") << QStringList { u"ruby"_s, u"a"_s, u"b"_s, u"c"_s } << 2 << QByteArray()
                                    << rubyUsage;
    QTest::addRow("hiragana without text")
        << QStringList { u"hiragana"_s } << 2 << QByteArray() << QByteArray("usage: mabble-vell-cli hiragana TEXT\n");
}

void TestLearnCli::run()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    QProcess process;
    process.start(QStringLiteral(VELL_CLI_PATH), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(), err);
    QCOMPARE(process.readAllStandardOutput(), out);
    QCOMPARE(process.exitCode(), code);
}

QTEST_GUILESS_MAIN(TestLearnCli)
#include "tst_learn_cli.moc"
