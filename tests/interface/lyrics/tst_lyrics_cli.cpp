// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/text/analysiskey.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

const QString fixture = QStringLiteral(VELL_SOURCE_DIR "/tests/interface/lyrics/fixtures/sample.lrc");
const QString realWorld = QStringLiteral(VELL_SOURCE_DIR "/tests/interface/lyrics/fixtures/real-world.lrc");
const QString encoded = QStringLiteral(VELL_LRC_ENCODED_DIR);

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
    void encodings_data();
    void encodings();
    void realWorldFile();
    void largeInput();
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

void TestLyricsCli::encodings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("lang");

    QTest::addRow("GBK") << u"zh-hans.gbk.lrc"_s << u"zh-hans.lrc"_s << u"zh-Hans"_s;
    QTest::addRow("UTF-16 LE with a mark") << u"zh-hans.utf16le-bom.lrc"_s << u"zh-hans.lrc"_s << u"zh-Hans"_s;
    QTest::addRow("UTF-16 BE without one") << u"zh-hans.utf16be.lrc"_s << u"zh-hans.lrc"_s << u"zh-Hans"_s;
    QTest::addRow("Big5") << u"zh-hant.big5.lrc"_s << u"zh-hant.lrc"_s << u"zh-Hant"_s;
    QTest::addRow("Shift_JIS") << u"ja.sjis.lrc"_s << u"ja.lrc"_s << u"ja"_s;
    QTest::addRow("EUC-JP") << u"ja.eucjp.lrc"_s << u"ja.lrc"_s << u"ja"_s;
    QTest::addRow("EUC-KR") << u"ko.euckr.lrc"_s << u"ko.lrc"_s << u"ko"_s;
    QTest::addRow("windows-1252") << u"es.cp1252.lrc"_s << u"es.lrc"_s << u"es"_s;
}

// Every encoding reads as its UTF-8 source does.
void TestLyricsCli::encodings()
{
    QFETCH(QString, file);
    QFETCH(QString, source);
    QFETCH(QString, lang);

    const QString path = encoded + u'/' + file;
    QFile bytes(path);
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    const QByteArray head = bytes.read(2);
    if (file.contains(u"bom"_s))
        QCOMPARE(head, QByteArray("\xFF\xFE"));
    const Run run = runCli({ u"lrc"_s, path });
    QCOMPARE(run.code, 0);
    const Run expected
        = runCli({ u"lrc"_s, QStringLiteral(VELL_SOURCE_DIR "/tests/interface/lyrics/fixtures/encodings/") + source });
    QCOMPARE(run.out, expected.out);
    QVERIFY(!run.out.contains("\xEF\xBF\xBD")); // no U+FFFD
    QCOMPARE(parseJson(run.out)["detected"].get<std::string>(), lang.toStdString());
    QCOMPARE(runCli({ u"guess-lang"_s, path }).out, lang.toUtf8() + '\n');
}

// Syllable stamps, a stacked tie, a translation pair and a credit line, also with only carriage
// returns for line breaks.
void TestLyricsCli::realWorldFile()
{
    QFile file(realWorld);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray lf = file.readAll();
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    for (const QByteArray &input : { lf, cr }) {
        const Run run = runCli({ u"lrc"_s, u"-"_s }, input);
        QCOMPARE(run.code, 0);
        const Json out = parseJson(run.out);
        QCOMPARE(out["lines"].size(), 7u);
        const Json &timed = out["timed"];
        QCOMPARE(timed.size(), 5u);
        QCOMPARE(timed[0]["start"].get<double>(), -0.5);
        QCOMPARE(timed[0]["text"].get<std::string>(), "作詞：山田 作曲：田中");
        // The tie: both lines at exactly 9.207, in file order, so they pair.
        QCOMPARE(timed[1]["start"].get<double>(), 9.207);
        QCOMPARE(timed[1]["text"].get<std::string>(), "the hill");
        QCOMPARE(timed[1]["tr"].get<std::string>(), "again");
        QCOMPARE(timed[2]["text"].get<std::string>(), "Somewhere over");
        QCOMPARE(QString::fromStdString(timed[2]["segs"][0].dump()), uR"({"text":"Some","a":11.0,"b":11.4})"_s);
        QCOMPARE(timed[3]["tr"].get<std::string>(), "今夜我独自走着");
        QCOMPARE(timed[4]["start"].get<double>(), 80.267);
        QCOMPARE(out["detected"].get<std::string>(), "en");
        QCOMPARE(runCli({ u"guess-lang"_s }, input).out, "en\n");
    }
}

// The output is written as it goes: a large file costs memory in proportion to its size.
void TestLyricsCli::largeInput()
{
    QByteArray big;
    for (int i = 0; big.size() < 1'200'000; ++i)
        big += QByteArray("[") + QByteArray::number(10 + i / 6000) + ':' + QByteArray::number(10 + i / 100 % 50) + "."
            + QByteArray::number(10 + i % 90) + "]<00:01.00>Every <00:01.50>step <00:02.00>across 夢を見た\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.lrc"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();

    const Run run = runCli({ u"lrc"_s, path });
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.contains("larger than 1048576 bytes"), run.err.constData());
    QVERIFY(run.out.startsWith("{\"meta\":{},\"lines\":[{\"t\":610.1,"));
    QVERIFY(run.out.endsWith("],\"plain\":null,\"detected\":\"ja\"}\n"));
    // The largest child so far is this one. A tree of the whole output took about 190 times the
    // input; streamed, the process (about 20 MB of it the program itself) stays far below.
    rusage usage {};
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
    const qint64 bytes = qint64(usage.ru_maxrss) * 1024;
    QVERIFY2(bytes < 40 * big.size(), qPrintable(u"max RSS %1 MB"_s.arg(bytes / 1e6)));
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
    // Bytes that no encoding reads as text.
    const QByteArray binary("[00:01.00]\x01\x02\x80\x81\xfe\x03\x04\x05\x06\x07\x08", 21);
    QTest::addRow("unknown encoding") << QStringList { u"lrc"_s } << binary << 1
                                      << QByteArray("standard input: the text encoding could not be recognised");
    QTest::addRow("unknown encoding for the guess")
        << QStringList { u"guess-lang"_s } << binary << 1 << QByteArray("text encoding could not be recognised");
    QTest::addRow("unknown encoding for the key") << QStringList { u"analysis-key"_s, u"ja"_s, u"en"_s } << binary << 1
                                                  << QByteArray("text encoding could not be recognised");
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
