// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/analysiskey.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

const QString fixture = QStringLiteral(VELL_SOURCE_DIR "/tests/interface/lyrics/fixtures/sample.lrc");

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(VELL_CLI_PATH), args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

} // namespace

class TestLyricsCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lrc();
    void plainText();
    void guessLang();
    void analysisKey();
    void badInput_data();
    void badInput();
};

void TestLyricsCli::lrc()
{
    const Run run = runCli({ u"lrc"_s, fixture });
    QCOMPARE(run.code, 0);
    const Json out = parseJson(run.out);
    QVERIFY(!out.is_discarded());
    QCOMPARE(QString::fromStdString(out["meta"].dump()), uR"({"offset":"-1000","ti":"Fixture"})"_s);
    QCOMPARE(out["lines"].size(), 4u);
    QCOMPARE(QString::fromStdString(out["lines"][0].dump()),
        uR"({"t":2.0,"text":"Hello world","words":[{"t":2.0,"text":"Hel"},{"t":2.4,"text":"lo "},{"t":2.9,"text":"world"}],"wordsEnd":4.0})"_s);
    QCOMPARE(out["timed"].size(), 3u);
    QCOMPARE(out["timed"][1]["text"].get<std::string>(), "夢を見た");
    QCOMPARE(out["timed"][1]["end"].get<double>(), 6.95);
    QVERIFY(out["plain"].is_null());
    QCOMPARE(out["detected"].get<std::string>(), "ja");

    // Standard input gives the same.
    QFile file(fixture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Run piped = runCli({ u"lrc"_s, u"-"_s }, file.readAll());
    QCOMPARE(piped.code, 0);
    QCOMPARE(piped.out, run.out);
}

void TestLyricsCli::plainText()
{
    const Run run = runCli({ u"lrc"_s }, "la la\n\nlove you\n");
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out,
        QByteArray(R"({"meta":{},"lines":[],"timed":null,"plain":["la la","","love you",""],"detected":"en"})"
                   "\n"));
}

void TestLyricsCli::guessLang()
{
    const Run run = runCli({ u"guess-lang"_s, u"-"_s }, "¿Dónde estás?");
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, "es\n");
}

void TestLyricsCli::analysisKey()
{
    const Run run = runCli({ u"analysis-key"_s, u"ja"_s, u"zh-TW"_s, fixture });
    QCOMPARE(run.code, 0);
    const Json out = parseJson(run.out);
    // The repeated line is sent once; the blank lines not at all.
    QCOMPARE(QString::fromStdString(out["lines"].dump()), uR"(["Hello world","夢を見た"])"_s);
    QFile file(fixture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = prepareAnalysisLines(buildTimedLines(parseLrc(QString::fromUtf8(file.readAll())).lines));
    QCOMPARE(QString::fromStdString(out["key"].get<std::string>()), vell::analysisKey(u"ja", u"zh-TW", lines));

    const Run example = runCli({ u"analysis-key"_s, u"ja"_s, u"en"_s }, "[00:01.00]abc\n");
    QCOMPARE(example.out,
        R"({"lines":["abc"],"key":"7cb173e0403bb8c1fd3f9462b98f6b2068c22b1a0ada6a9c4660a35920e08532"})"
        "\n");
}

void TestLyricsCli::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("message");

    QTest::addRow("missing file") << QStringList { u"lrc"_s, u"/nonexistent/x.lrc"_s } << QByteArray() << 1
                                  << QByteArray("cannot read /nonexistent/x.lrc");
    QTest::addRow("invalid UTF-8") << QStringList { u"lrc"_s } << QByteArray("[00:01.00]a\xff") << 1
                                   << QByteArray("standard input is not valid UTF-8");
    QTest::addRow("invalid UTF-8 for the guess")
        << QStringList { u"guess-lang"_s } << QByteArray("\xc3") << 1 << QByteArray("not valid UTF-8");
    QTest::addRow("invalid UTF-8 for the key") << QStringList { u"analysis-key"_s, u"ja"_s, u"en"_s }
                                               << QByteArray("\xed\xa0\x80") << 1 << QByteArray("not valid UTF-8");
    QTest::addRow("too many files") << QStringList { u"lrc"_s, u"a"_s, u"b"_s } << QByteArray() << 2
                                    << QByteArray("usage: mabble-vell-cli lrc [FILE|-]");
    QTest::addRow("key without gloss") << QStringList { u"analysis-key"_s, u"ja"_s } << QByteArray() << 2
                                       << QByteArray("usage: mabble-vell-cli analysis-key LANG GLOSS [FILE|-]");
}

void TestLyricsCli::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QByteArray, message);

    const Run run = runCli(args, input);
    QCOMPARE(run.code, code);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(message), run.err.constData());
}

QTEST_GUILESS_MAIN(TestLyricsCli)
#include "tst_lyrics_cli.moc"
