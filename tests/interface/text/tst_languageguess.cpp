// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/text/languageguess.h"
#include "interface/text/scriptclass.h"

#include <QSet>
#include <QTest>

using namespace vell;
using namespace Qt::StringLiterals;

// Checks the script tests for single characters, the two lists of characters found in only one
// Chinese script, and the language guesses built for whole texts. Most slots are table-driven: the
// slot ending in _data adds named rows, and its partner runs once per row. The rows of
// guessLanguage fix an order of decisions, from kana through hangul, han, Thai and Cyrillic down
// to Latin words, with English as the fallback; guessLatinLanguage is also tested directly for
// word scores, letter bonuses and ties.
class TestLanguageGuess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classes_data();
    void classes();
    void chineseSets();
    void guessLanguage_data();
    void guessLanguage();
    void guessLatinLanguage_data();
    void guessLatinLanguage();
};

void TestLanguageGuess::classes_data()
{
    QTest::addColumn<uint>("c");
    QTest::addColumn<QString>("classes"); // letters: H han, K kana, S strict kana, G hangul, T thai, C cyrillic

    QTest::addRow("han") << uint(U'夢') << u"H"_s;
    QTest::addRow("han iteration mark") << uint(U'々') << u"H"_s;
    // This character lies beyond U+FFFF, which is why the column holds a whole code point and not
    // a QChar.
    QTest::addRow("astral han") << uint(0x20BB7) << u"H"_s;
    QTest::addRow("hiragana") << uint(U'あ') << u"KS"_s;
    QTest::addRow("katakana") << uint(U'ア') << u"KS"_s;
    QTest::addRow("small katakana") << uint(U'ッ') << u"KS"_s;
    // Counts as kana but not as strict kana, a difference the guesses for "ーー夢" and "ラー" depend
    // on.
    QTest::addRow("prolonged sound mark") << uint(0x30FC) << u"K"_s;
    QTest::addRow("closing mark is common") << uint(U'〆') << QString();
    QTest::addRow("hangul") << uint(U'한') << u"G"_s;
    QTest::addRow("thai") << uint(U'ก') << u"T"_s;
    QTest::addRow("cyrillic") << uint(U'Ж') << u"C"_s;
    QTest::addRow("latin") << uint(U'a') << QString();
    QTest::addRow("ideographic space") << uint(0x3000) << QString();
}

void TestLanguageGuess::classes()
{
    QFETCH(uint, c);
    QFETCH(QString, classes);
    // Letters are appended in the fixed order H, K, S, G, T, C, so a row must spell its
    // expectation in that order, "KS" and not "SK".
    QString got;
    if (isHan(c))
        got += u'H';
    if (isKana(c))
        got += u'K';
    if (isStrictKana(c))
        got += u'S';
    if (isHangul(c))
        got += u'G';
    if (isThai(c))
        got += u'T';
    if (isCyrillic(c))
        got += u'C';
    QCOMPARE(got, classes);
}

void TestLanguageGuess::chineseSets()
{
    const QStringView simplified = simplifiedOnlyChars();
    const QStringView traditional = traditionalOnlyChars();
    QCOMPARE(simplified.size(), 881);
    QCOMPARE(traditional.size(), 877);

    QSet<char16_t> s, t;
    // Walks UTF-16 units, so each listed character has to fit in a single unit.
    for (QChar c : simplified) {
        QVERIFY(isHan(c.unicode()));
        QVERIFY(isSimplifiedOnly(c.unicode()));
        QVERIFY(!isTraditionalOnly(c.unicode()));
        s.insert(c.unicode());
    }
    for (QChar c : traditional) {
        QVERIFY(isHan(c.unicode()));
        QVERIFY(isTraditionalOnly(c.unicode()));
        QVERIFY(!isSimplifiedOnly(c.unicode()));
        t.insert(c.unicode());
    }
    // A set drops duplicates, so a size equal to the list's length proves that no character is
    // listed twice.
    QCOMPARE(s.size(), 881);
    QCOMPARE(t.size(), 877);
    QVERIFY(!s.intersects(t));
    // The first and last listed members, and characters of neither set.
    QVERIFY(isSimplifiedOnly(U'们') && isSimplifiedOnly(U'龟'));
    QVERIFY(isTraditionalOnly(U'們') && isTraditionalOnly(U'龜'));
    for (char32_t c : { U'的', U'山', U'a', U'あ', char32_t(0x20BB7) })
        QVERIFY(!isSimplifiedOnly(c) && !isTraditionalOnly(c));
}

void TestLanguageGuess::guessLanguage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lang");

    QTest::addRow("one kana is not japanese") << u"ア"_s << u"en"_s;
    // Two kana are enough for Japanese, even against four han.
    QTest::addRow("two kana beat more han") << u"夢夢夢夢をみ"_s << u"ja"_s;
    QTest::addRow("prolonged sound marks are not kana") << u"ーー夢"_s << u"zh-Hant"_s;
    QTest::addRow("one kana and a prolonged sound mark") << u"ラー"_s << u"en"_s;
    // Kana is decided first: two kana win although there are four hangul.
    QTest::addRow("kana before hangul") << u"あい사랑사랑"_s << u"ja"_s;
    QTest::addRow("more hangul than han") << u"사랑夢"_s << u"ko"_s;
    QTest::addRow("hangul with one kana") << u"ア사랑"_s << u"ko"_s;
    // One hangul against one han is not more, so the text counts as Chinese, and 们 makes it
    // simplified.
    QTest::addRow("hangul equal to han") << u"사们"_s << u"zh-Hans"_s;
    QTest::addRow("hangul equal to unmarked han") << u"사山"_s << u"zh-Hant"_s;
    QTest::addRow("simplified marks win") << u"我们的梦"_s << u"zh-Hans"_s;
    QTest::addRow("traditional marks win") << u"我們的夢"_s << u"zh-Hant"_s;
    // One mark on each side: simplified needs strictly more marks, otherwise the answer is
    // traditional.
    QTest::addRow("equal marks") << u"们們山"_s << u"zh-Hant"_s;
    QTest::addRow("no marks") << u"山水"_s << u"zh-Hant"_s;
    QTest::addRow("han before thai") << u"山 ก"_s << u"zh-Hant"_s;
    QTest::addRow("thai") << u"สวัสดี"_s << u"th"_s;
    QTest::addRow("thai before cyrillic") << u"สวัสดี привет"_s << u"th"_s;
    QTest::addRow("cyrillic") << u"я люблю тебя"_s << u"ru"_s;
    QTest::addRow("latin words") << u"Je suis là, dans tes bras"_s << u"fr"_s;
    QTest::addRow("empty") << QString() << u"en"_s;
}

void TestLanguageGuess::guessLanguage()
{
    QFETCH(QString, text);
    QFETCH(QString, lang);
    QCOMPARE(vell::guessLanguage(text), lang);
}

void TestLanguageGuess::guessLatinLanguage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lang");

    QTest::addRow("english") << u"I love you, my dear"_s << u"en"_s;
    // One such letter decides for Vietnamese, whatever English words stand around it.
    QTest::addRow("one vietnamese letter") << u"I love the pâté"_s << u"vi"_s;
    QTest::addRow("vietnamese capital") << u"ĐÊM"_s << u"vi"_s;
    QTest::addRow("spanish mark alone") << u"¿Qué pasó?"_s << u"es"_s;
    QTest::addRow("nothing scores") << u"xyz qwerty"_s << u"en"_s;
    // "la" counts equally for more than one language, and Spanish comes first among them.
    QTest::addRow("tie goes to the earlier language") << u"la la"_s << u"es"_s;
    QTest::addRow("apostrophe joins words") << u"c'est la vie"_s << u"fr"_s;
    // Cut at the curly apostrophe, the first word no longer counts for English, which leaves "la"
    // to decide.
    QTest::addRow("typographic apostrophe cuts words") << u"don’t la"_s << u"es"_s;
    QTest::addRow("typewriter apostrophe keeps them") << u"don't la"_s << u"en"_s;
    QTest::addRow("upper case words count") << u"ICH LIEBE DICH"_s << u"de"_s;
    QTest::addRow("sharp s") << u"Straße"_s << u"de"_s;
    QTest::addRow("tilde vowels") << u"coração"_s << u"pt"_s;
    QTest::addRow("portuguese words") << u"o amor é lindo"_s << u"pt"_s;
    QTest::addRow("indonesian") << u"aku cinta kamu"_s << u"id"_s;
    QTest::addRow("italian") << u"ti amo, amore"_s << u"it"_s;
    QTest::addRow("grave accent inside a word") << u"très"_s << u"fr"_s;
    // The digit keeps the letter from standing as a word of its own, so it reads as French; the
    // next row has it standing alone and reads as Italian.
    QTest::addRow("grave accent before a digit") << u"à1"_s << u"fr"_s;
    QTest::addRow("grave accent as a word") << u"è bello"_s << u"it"_s;
    QTest::addRow("cedilla") << u"ça"_s << u"fr"_s;
    // Capital Ñ and Ü earn no letter bonus and neither word scores, so the fallback applies. Words
    // themselves are matched in any case, as the "ICH LIEBE DICH" row shows.
    QTest::addRow("bonuses are case-sensitive") << u"ÑOÑO ÜBER"_s << u"en"_s;
    // Three ñ earn the Spanish bonus a single time, which four English words outweigh.
    QTest::addRow("bonus counted once") << u"ñ ñ ñ the the the the"_s << u"en"_s;
}

void TestLanguageGuess::guessLatinLanguage()
{
    QFETCH(QString, text);
    QFETCH(QString, lang);
    QCOMPARE(vell::guessLatinLanguage(text), lang);
}

QTEST_GUILESS_MAIN(TestLanguageGuess)
#include "tst_languageguess.moc"
