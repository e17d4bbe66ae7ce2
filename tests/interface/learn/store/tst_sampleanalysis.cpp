// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/ruby.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"
#include "interface/learn/store/sampleanalysis.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/text/analysiskey.h"
#include "interface/text/languageguess.h"
#include "interface/text/scriptclass.h"

#include <QTest>

#include <algorithm>

using namespace vell;
using namespace Qt::StringLiterals;

namespace {

QList<TimedLine> demoLines()
{
    return buildTimedLines(parseLrc(demoSongLrc()).lines);
}

bool hasHan(const QString &text)
{
    for (char32_t c : text.toUcs4())
        if (isHan(c))
            return true;
    return false;
}

} // namespace

class TestSampleAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyOfTheDemo_data();
    void keyOfTheDemo();
    void linesAreTheDemos();
    void contentIsWhole();
    void mergesEveryLine();
    void json();
    void malformedJson_data();
    void malformedJson();
};

void TestSampleAnalysis::keyOfTheDemo_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("gloss");
    QTest::addColumn<bool>("sample");

    QTest::addRow("ja, zh-TW") << u"ja"_s << u"zh-TW"_s << true;
    QTest::addRow("other gloss") << u"ja"_s << u"en"_s << false;
    QTest::addRow("language overridden") << u"zh-Hant"_s << u"zh-TW"_s << false;
}

// The check keys the song's timed lines as always; the demo's key in ja / zh-TW is the sample's,
// so it needs no request. Anything else is looked up like any other song.
void TestSampleAnalysis::keyOfTheDemo()
{
    QFETCH(QString, lang);
    QFETCH(QString, gloss);
    QFETCH(bool, sample);

    QCOMPARE(guessLanguage(u"窓をあけたら パンの香り\nねむい目こすって 湯気をかぞえる"_s), u"ja"_s);
    const QString key = analysisKey(lang, gloss, prepareAnalysisLines(demoLines()));
    const std::optional<Analysis> found = sampleAnalysisFor(key);
    QCOMPARE(found.has_value(), sample);
    if (sample) {
        QCOMPARE(key, sampleAnalysisKey());
        QCOMPARE(*found, sampleAnalysis());
    }
}

void TestSampleAnalysis::linesAreTheDemos()
{
    const Analysis &a = sampleAnalysis();
    QCOMPARE(a.v, 1);
    QCOMPARE(a.lang, u"ja"_s);
    QCOMPARE(a.gloss, u"zh-TW"_s);
    QStringList texts;
    for (const AnalysisLine &line : a.lines)
        texts.append(line.text);
    QCOMPARE(texts.size(), 8);
    QCOMPARE(texts, prepareAnalysisLines(demoLines()));
    QCOMPARE(analysisKey(a.lang, a.gloss, texts), sampleAnalysisKey());
}

// What the tips and the ruby read: every token placed, meant and read where it has Han.
void TestSampleAnalysis::contentIsWhole()
{
    for (const AnalysisLine &line : sampleAnalysis().lines) {
        const QByteArray where = line.text.toUtf8();
        QVERIFY2(!line.tr.isEmpty() && !line.ro.isEmpty(), where);
        QCOMPARE(line.spans.size(), 1);
        const Span &span = line.spans[0];
        QVERIFY2(span.k == u"f"_s || span.k == u"g"_s, where);
        QVERIFY2(span.a >= 0 && span.a <= span.b && span.b < line.tokens.size(), where);
        QVERIFY2(!span.label.isEmpty() && !span.g.isEmpty(), where);
        QString spelled;
        int at = 0;
        for (const Token &t : line.tokens) {
            const QByteArray token = where + " / " + t.t.toUtf8();
            QCOMPARE(t.s, at);
            at += int(t.t.toUcs4().size());
            QCOMPARE(t.e, at);
            spelled += t.t;
            if (t.k == u"s"_s) {
                QCOMPARE(t.t, u" "_s);
                continue;
            }
            QVERIFY2(t.k == u"w"_s || t.k == u"p"_s, token);
            QVERIFY2(!t.pos.isEmpty() && !t.g.isEmpty(), token);
            QVERIFY2(t.lm.isEmpty() == t.lr.isEmpty(), token);
            QVERIFY2(t.r == toHiragana(t.r) && t.lr == toHiragana(t.lr), token);
            // Readings only where they show: over Han characters.
            QCOMPARE(!t.r.isEmpty(), hasHan(t.t));
            const QList<RubyPart> parts = tokenRubyParts(t.t, t.r, t.lm, t.lr);
            QString joined;
            for (const RubyPart &p : parts)
                joined += p.text;
            QCOMPARE(joined, t.t);
            QCOMPARE(std::any_of(parts.cbegin(), parts.cend(), [](const RubyPart &p) { return !p.ruby.isEmpty(); }),
                hasHan(t.t));
        }
        QCOMPARE(spelled, line.text);
    }
}

void TestSampleAnalysis::mergesEveryLine()
{
    const QList<TimedLine> lines = demoLines();
    const QList<TimedLine> merged = mergeAnalysis(lines, sampleAnalysis());
    QCOMPARE(merged.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const AnalysisLine &al = sampleAnalysis().lines[i];
        QCOMPARE(merged[i].text, al.text);
        QCOMPARE(merged[i].tr, al.tr);
        QCOMPARE(merged[i].segs.size(), al.tokens.size());
        QCOMPARE(merged[i].segs.front().a, lines[i].start);
        QCOMPARE(merged[i].segs.back().b, lines[i].end);
        // Plain lines reach the displays as they always did.
        QCOMPARE(dumpJsonQ(displayLineJson(lines[i])), dumpJsonQ(lines[i].toJson()));
    }
    const Json second = displayLineJson(merged[1]);
    // ねむい 3, 目 by め 1, こすって 3.5, the blank 0, then 湯気 by ゆげ 2 of 14.5 in all.
    Json yuge = second["segs"][4];
    const double d = merged[1].end - merged[1].start;
    QVERIFY(qAbs(yuge["a"].get<double>() - (merged[1].start + 7.5 / 14.5 * d)) < 1e-9);
    QVERIFY(qAbs(yuge["b"].get<double>() - (merged[1].start + 9.5 / 14.5 * d)) < 1e-9);
    yuge.erase("a");
    yuge.erase("b");
    QCOMPARE(QString::fromStdString(yuge.dump()),
        uR"({"text":"湯気","ti":4,"parts":[{"text":"湯気","ruby":"ゆげ","ps":0.0,"pl":1.0}]})"_s);
    QVERIFY(!second["segs"][3].contains("parts")); // the blank
    QCOMPARE(QString::fromStdString(second["spans"].dump()), uR"([{"from":2,"to":2,"kind":"g"}])"_s);
    QCOMPARE(second["ro"].get<std::string>(), "Nemui me kosutte yuge o kazoeru");
}

void TestSampleAnalysis::json()
{
    const Json j = sampleAnalysis().toJson();
    QCOMPARE(QString::fromStdString(j.begin().key()), u"v"_s);
    const QString first = QString::fromStdString(j["lines"][0].dump());
    QVERIFY2(
        first.startsWith(
            uR"({"text":"窓をあけたら パンの香り","tokens":[{"s":0,"e":1,"t":"窓","k":"w","r":"まど","pos":"名詞","g":"窗戶"},)"_s),
        qPrintable(first));
    QVERIFY2(
        first.endsWith(uR"("tr":"打開窗戶，飄來麵包的香氣","ro":"Mado o aketara pan no kaori"})"_s), qPrintable(first));
    QCOMPARE(Analysis::fromJson(parseJson(dumpJson(j))), sampleAnalysis());
}

void TestSampleAnalysis::malformedJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("read"); // the analysis read back, or "" for none

    QTest::addRow("not an object") << u"[]"_s << QString();
    QTest::addRow("no lines") << uR"({"v":1,"lang":"ja"})"_s << QString();
    QTest::addRow("line without text")
        << uR"({"lines":[{"tokens":[]},{"text":"a"}]})"_s
        << uR"({"v":1,"lang":"","gloss":"","lines":[{"text":"a","tokens":[],"spans":[]}]})"_s;
    // A bad token takes the tokens and the spans that count them; the rest of the line stays.
    QTest::addRow("token without kind")
        << uR"({"lines":[{"text":"ab","tokens":[{"s":0,"e":1,"t":"a","k":"w"},{"s":1,"e":2,"t":"b"}],"spans":[{"k":"f","a":0,"b":0,"label":"a","g":"x"}],"tr":"t"}]})"_s
        << uR"({"v":1,"lang":"","gloss":"","lines":[{"text":"ab","tokens":[],"spans":[],"tr":"t"}]})"_s;
    QTest::addRow("token ending before its start")
        << uR"({"lines":[{"text":"a","tokens":[{"s":1,"e":0,"t":"a","k":"w"}]}]})"_s
        << uR"({"v":1,"lang":"","gloss":"","lines":[{"text":"a","tokens":[],"spans":[]}]})"_s;
    QTest::addRow("span beyond the tokens")
        << uR"({"lines":[{"text":"a","tokens":[{"s":0,"e":1,"t":"a","k":"w"}],"spans":[{"k":"f","a":0,"b":1},{"k":"g","a":0,"b":0,"label":"l","g":"m"}]}]})"_s
        << uR"({"v":1,"lang":"","gloss":"","lines":[{"text":"a","tokens":[{"s":0,"e":1,"t":"a","k":"w"}],"spans":[{"k":"g","a":0,"b":0,"label":"l","g":"m"}]}]})"_s;
}

void TestSampleAnalysis::malformedJson()
{
    QFETCH(QString, json);
    QFETCH(QString, read);
    const std::optional<Analysis> a = Analysis::fromJson(parseJson(json));
    QCOMPARE(a.has_value(), !read.isEmpty());
    if (a)
        QCOMPARE(dumpJsonQ(a->toJson()), read);
}

QTEST_APPLESS_MAIN(TestSampleAnalysis)
#include "tst_sampleanalysis.moc"
