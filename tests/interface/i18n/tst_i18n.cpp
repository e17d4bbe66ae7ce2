// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/i18n/catalog.h"
#include "interface/i18n/format.h"
#include "interface/i18n/languages.h"
#include "interface/i18n/translator.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using namespace vell;
using namespace vell::i18n;

// Checks the interface's translation layer from its stored texts up to the object that binds one
// language. The completeness and punctuation tests read the real catalogs; detection and the
// lookup chain are tested on codes alone, and the fallback walk on a small set of made-up
// catalogs. Qt Test calls a slot ending in _data first, then runs the slot of the same name once
// for each row, so the column names there must match the QFETCH names. Several slots share their
// name with the function they test, which is why those calls carry the i18n:: prefix: inside the
// class the bare name would find the slot.
class TestI18n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogIsComplete_data();
    void catalogIsComplete();
    void placeholdersInUse();
    void cjkPunctuationIsFullWidth_data();
    void cjkPunctuationIsFullWidth();

    void detection_data();
    void detection();
    void systemLanguage_data();
    void systemLanguage();

    void lookupChain_data();
    void lookupChain();
    void fallbackWalk_data();
    void fallbackWalk();
    void placeholders_data();
    void placeholders();
    void richPieces();

    void formatList_data();
    void formatList();
    void cjkSpacing_data();
    void cjkSpacing();
    void formatNumber_data();
    void formatNumber();
    void languageName_data();
    void languageName();
    void fontFamilies_data();
    void fontFamilies();

    void translatorIsBound();
};

void TestI18n::catalogIsComplete_data()
{
    QTest::addColumn<QString>("lang");
    // The rows come from the program's own list, so a language added there is checked without an
    // edit here.
    for (const QString &code : uiLanguageCodes())
        QTest::addRow("%s", qPrintable(code)) << code;
}

// Every language holds every key, with the placeholders of the zh-TW text and no empty or
// multi-line text.
void TestI18n::catalogIsComplete()
{
    QFETCH(QString, lang);
    const Catalog *base = catalog(u"zh-TW"_s);
    const Catalog *c = catalog(lang);
    QVERIFY(base);
    QVERIFY(c);
    // A fixed count: adding or removing a key in zh-TW has to change this number too. The other
    // languages are then tied to it by the set comparisons below.
    QCOMPARE(base->keys.size(), 207);

    const QSet<QString> baseKeys(base->keys.cbegin(), base->keys.cend());
    const QSet<QString> keys(c->keys.cbegin(), c->keys.cend());
    // A set drops repeats, so a key listed twice makes the list longer than its set.
    QCOMPARE(c->keys.size(), keys.size()); // no key twice
    // Both differences are needed: the first finds keys this language lacks, the second keys that
    // zh-TW does not have. Each failure message lists the keys concerned.
    const QSet<QString> missing = baseKeys - keys;
    const QSet<QString> extra = keys - baseKeys;
    QVERIFY2(missing.isEmpty(), qPrintable(u"missing: "_s + QStringList(missing.cbegin(), missing.cend()).join(u' ')));
    QVERIFY2(extra.isEmpty(), qPrintable(u"extra: "_s + QStringList(extra.cbegin(), extra.cend()).join(u' ')));

    // One lower-case group, a dot, then a name that starts in lower case: "display.themeDark"
    // passes, while "Display.theme" or a key with two dots does not.
    static const QRegularExpression keyShape(u"^[a-z]+\\.[a-z][A-Za-z0-9]*$"_s);
    // Walking the zh-TW keys covers this language as well, since the two sets are known to be
    // equal by now. The first bad key ends the row.
    for (const QString &key : base->keys) {
        QVERIFY2(keyShape.match(key).hasMatch(), qPrintable(key));
        // A key that is listed but has no text yields an empty string here, so the next check
        // catches it too.
        const QString text = c->texts.value(key);
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(lang + u' ' + key));
        QVERIFY2(!text.contains(u'\n'), qPrintable(lang + u' ' + key));
        // Both lists are sorted before they are compared, because a translation may put its
        // placeholders in another order. Lists rather than sets are compared, so a name listed
        // twice on one side must be listed twice on the other.
        QStringList expected = i18n::placeholders(base->texts.value(key));
        QStringList actual = i18n::placeholders(text);
        expected.sort();
        actual.sort();
        QVERIFY2(actual == expected,
            qPrintable(u"%1 %2: {%3} instead of {%4}"_s.arg(lang, key, actual.join(u','), expected.join(u','))));
    }
}

void TestI18n::placeholdersInUse()
{
    // Scanning zh-TW is enough, as catalogIsComplete holds the other languages to the same
    // placeholders.
    QSet<QString> used;
    const Catalog *base = catalog(u"zh-TW"_s);
    for (const QString &text : base->texts)
        for (const QString &name : i18n::placeholders(text))
            used.insert(name);
    const QSet<QString> expected { u"code"_s, u"time"_s, u"provider"_s, u"status"_s, u"version"_s, u"pct"_s, u"name"_s,
        u"lang"_s, u"players"_s, u"lemma"_s, u"title"_s, u"n"_s, u"deck"_s, u"front"_s, u"keys"_s };
    // Equality works both ways: a placeholder new to the texts fails, and so does one listed here
    // that no text uses any more.
    QCOMPARE(used, expected);
}

void TestI18n::cjkPunctuationIsFullWidth_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addRow("zh-TW") << u"zh-TW"_s;
    QTest::addRow("zh-CN") << u"zh-CN"_s;
    QTest::addRow("ja") << u"ja"_s;
}

// Half-width , ? ! : ; ( ) next to a Han or kana character is a slip in a CJK text.
void TestI18n::cjkPunctuationIsFullWidth()
{
    QFETCH(QString, lang);
    // The two halves catch the mark after or before the character: "好!" and "(好" both match. Only
    // direct neighbours count, so "(ABC)" inside a Chinese sentence passes, as does a mark set off
    // by a space.
    static const QRegularExpression slip(
        u"[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}][,?!:;()]|[,?!:;()][\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"_s);
    const Catalog *c = catalog(lang);
    for (const QString &key : c->keys) {
        const QString text = c->texts.value(key);
        QVERIFY2(!slip.match(text).hasMatch(), qPrintable(lang + u' ' + key + u": "_s + text));
    }
}

// The two results part ways for a language that is not offered: fr-FR gives an English interface
// but zh-TW glosses. A script in the tag outweighs the region, so zh-Hans-HK gives zh-CN although
// zh-HK gives zh-TW. Case and an underscore separator make no difference, and an empty tag gives
// zh-TW for both.
void TestI18n::detection_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("ui");
    QTest::addColumn<QString>("gloss");
    QTest::addRow("zh-HK") << u"zh-HK"_s << u"zh-TW"_s << u"zh-TW"_s;
    QTest::addRow("zh-TW") << u"zh-TW"_s << u"zh-TW"_s << u"zh-TW"_s;
    QTest::addRow("zh-SG") << u"zh-SG"_s << u"zh-CN"_s << u"zh-CN"_s;
    QTest::addRow("zh-CN") << u"zh-CN"_s << u"zh-CN"_s << u"zh-CN"_s;
    QTest::addRow("zh-Hans-HK") << u"zh-Hans-HK"_s << u"zh-CN"_s << u"zh-CN"_s;
    QTest::addRow("zh-Hant-TW") << u"zh-Hant-TW"_s << u"zh-TW"_s << u"zh-TW"_s;
    QTest::addRow("bare zh") << u"zh"_s << u"zh-TW"_s << u"zh-TW"_s;
    QTest::addRow("upper case") << u"ZH_SG"_s << u"zh-CN"_s << u"zh-CN"_s;
    QTest::addRow("fr-FR") << u"fr-FR"_s << u"en"_s << u"zh-TW"_s;
    QTest::addRow("pt-BR") << u"pt-BR"_s << u"en"_s << u"zh-TW"_s;
    QTest::addRow("en-GB") << u"en-GB"_s << u"en"_s << u"en"_s;
    QTest::addRow("ja-JP") << u"ja-JP"_s << u"ja"_s << u"ja"_s;
    QTest::addRow("ko-KR") << u"ko-KR"_s << u"ko"_s << u"ko"_s;
    QTest::addRow("es-419") << u"es-419"_s << u"es"_s << u"es"_s;
    QTest::addRow("vi-VN") << u"vi-VN"_s << u"vi"_s << u"vi"_s;
    QTest::addRow("none") << QString() << u"zh-TW"_s << u"zh-TW"_s;
}

void TestI18n::detection()
{
    QFETCH(QString, tag);
    QFETCH(QString, ui);
    QFETCH(QString, gloss);
    QCOMPARE(detectUiLanguage(tag), ui);
    QCOMPARE(detectGlossLanguage(tag), gloss);
}

// The result is the preferred tag as it stands, not yet matched to an offered language: fr-FR
// stays fr-FR. "C" is passed over, and zh-TW is the answer when no other entry is left.
void TestI18n::systemLanguage_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("system");
    QTest::addRow("empty") << QStringList() << u"zh-TW"_s;
    QTest::addRow("C locale") << QStringList { u"C"_s } << u"zh-TW"_s;
    QTest::addRow("first wins") << QStringList { u"fr-FR"_s, u"en-US"_s } << u"fr-FR"_s;
    QTest::addRow("C skipped") << QStringList { u"C"_s, u"ko-KR"_s } << u"ko-KR"_s;
}

void TestI18n::systemLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, system);
    QCOMPARE(i18n::systemLanguage(preferred), system);
}

// The chain starts with the code itself, even an unknown one, and ends at zh-TW. Most languages
// pass through en on the way, but zh-CN goes straight to zh-TW. The tag column is separate: the
// unknown fr keeps its place in the chain, yet its locale tag is that of zh-TW.
void TestI18n::lookupChain_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QString>("tag");
    QTest::addRow("zh-TW") << u"zh-TW"_s << QStringList { u"zh-TW"_s } << u"zh-Hant-TW"_s;
    QTest::addRow("zh-CN") << u"zh-CN"_s << QStringList { u"zh-CN"_s, u"zh-TW"_s } << u"zh-Hans-CN"_s;
    QTest::addRow("en") << u"en"_s << QStringList { u"en"_s, u"zh-TW"_s } << u"en"_s;
    QTest::addRow("ja") << u"ja"_s << QStringList { u"ja"_s, u"en"_s, u"zh-TW"_s } << u"ja"_s;
    QTest::addRow("vi") << u"vi"_s << QStringList { u"vi"_s, u"en"_s, u"zh-TW"_s } << u"vi"_s;
    QTest::addRow("unknown") << u"fr"_s << QStringList { u"fr"_s, u"en"_s, u"zh-TW"_s } << u"zh-Hant-TW"_s;
}

void TestI18n::lookupChain()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, chain);
    QFETCH(QString, tag);
    QCOMPARE(i18n::lookupChain(lang), chain);
    QCOMPARE(localeTag(lang), tag);
}

// Small catalogs with holes: "a" is missing from ja and zh-CN, "b" from ja and en, "c" is empty
// in ja, "d" exists nowhere.
static const Catalog *holeyCatalog(const QString &code)
{
    // Static, so the pointers handed out stay valid for the whole run. The key lists are left
    // empty, which means the walk has to find its answers in the texts alone.
    static const std::map<QString, Catalog> catalogs {
        { u"zh-TW"_s, { u"zh-TW"_s, {}, { { u"a"_s, u"A-tw"_s }, { u"b"_s, u"B-tw"_s }, { u"c"_s, u"C-tw"_s } } } },
        { u"en"_s, { u"en"_s, {}, { { u"a"_s, u"A-en"_s }, { u"c"_s, u"C-en"_s } } } },
        { u"ja"_s, { u"ja"_s, {}, { { u"c"_s, QString() } } } },
        { u"zh-CN"_s, { u"zh-CN"_s, {}, { { u"b"_s, u"B-cn"_s } } } },
    };
    // A null result stands for a language without a catalog, as with ko and fr in the rows below;
    // the walk has to step over it to the next code.
    const auto it = catalogs.find(code);
    return it == catalogs.end() ? nullptr : &it->second;
}

void TestI18n::fallbackWalk_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addRow("ja takes en first") << u"ja"_s << u"a"_s << u"A-en"_s;
    QTest::addRow("ja then zh-TW") << u"ja"_s << u"b"_s << u"B-tw"_s;
    // A text that is present but empty ends the walk: ja holds "c" as empty, so the "C-en" further
    // along the chain is not used. Only an absent key moves on.
    QTest::addRow("empty text is held") << u"ja"_s << u"c"_s << QString();
    // en does hold "a", so getting "A-tw" shows that it was not asked.
    QTest::addRow("zh-CN skips en") << u"zh-CN"_s << u"a"_s << u"A-tw"_s;
    QTest::addRow("zh-CN own") << u"zh-CN"_s << u"b"_s << u"B-cn"_s;
    QTest::addRow("unknown code via en") << u"fr"_s << u"a"_s << u"A-en"_s;
    QTest::addRow("ko without catalog") << u"ko"_s << u"b"_s << u"B-tw"_s;
    // With the chain used up, the key itself comes back, so the caller still has something to
    // show.
    QTest::addRow("nowhere gives key") << u"ja"_s << u"d"_s << u"d"_s;
}

void TestI18n::fallbackWalk()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, text);
    // The catalog source is passed in as a function, which lets the walk run on the small catalogs
    // instead of the real ones.
    QCOMPARE(lookup(lang, key, &holeyCatalog), text);
}

// These rows quote real catalog texts, so rewording one of them means changing its row. A
// placeholder without a value stays in the text with its braces, and a value with no matching
// placeholder has no effect.
void TestI18n::placeholders_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("text");
    QTest::addRow("filled") << u"en"_s << u"display.themeDark"_s << QVariantMap { { u"name"_s, u"Strawberry"_s } }
                            << u"Strawberry (dark)"_s;
    QTest::addRow("no map") << u"en"_s << u"display.themeDark"_s << QVariantMap() << u"{name} (dark)"_s;
    QTest::addRow("other name stays") << u"en"_s << u"display.themeDark"_s << QVariantMap { { u"title"_s, u"x"_s } }
                                      << u"{name} (dark)"_s;
    QTest::addRow("number") << u"zh-TW"_s << u"update.progress"_s << QVariantMap { { u"pct"_s, 42 } }
                            << u"下載新版中 42%"_s;
    // The text is "{title}（{n}）": n becomes 3, while title has no value and stays.
    QTest::addRow("two, one given") << u"zh-TW"_s << u"tip.deckOption"_s << QVariantMap { { u"n"_s, 3 } }
                                    << u"{title}（3）"_s;
    // An inserted value is plain text: the "{name}" that was put in is not filled a second time.
    QTest::addRow("value not re-read") << u"en"_s << u"display.themeDark"_s
                                       << QVariantMap { { u"name"_s, u"{name}"_s } } << u"{name} (dark)"_s;
    QTest::addRow("tray keeps {keys}") << u"en"_s << u"tray.lock"_s << QVariantMap()
                                       << u"Lock Desktop Lyrics ({keys})"_s;
    // An unknown key comes back unchanged even when values are given.
    QTest::addRow("missing key") << u"en"_s << u"nope.key"_s << QVariantMap { { u"name"_s, u"x"_s } } << u"nope.key"_s;
}

void TestI18n::placeholders()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QVariantMap, values);
    QFETCH(QString, text);
    QCOMPARE(translate(lang, key, values), text);
}

void TestI18n::richPieces()
{
    // A map serves as the element here to show that rich() hands over any variant untouched; the
    // same value is compared at the end of this block.
    const QVariant bold = QVariantMap { { u"bold"_s, u"ABC123"_s } };
    QList<RichPiece> pieces = rich(u"en"_s, u"login.qrManual"_s, { { u"code"_s, bold } });
    // Two pieces also mean that the placeholder closing the text leaves no empty piece behind it.
    // The size is checked before the pieces are indexed.
    QCOMPARE(pieces.size(), 2);
    QVERIFY(!pieces[0].isElement());
    QVERIFY(pieces[0].text.startsWith(u"Can’t scan it?"_s));
    QVERIFY(pieces[1].isElement());
    QCOMPARE(pieces[1].name, u"code"_s);
    QCOMPARE(pieces[1].element, bold);

    // No element for the name: the placeholder's own text; a leading placeholder leaves no
    // empty piece in front.
    pieces = rich(u"zh-TW"_s, u"tip.deckOption"_s, { { u"n"_s, 7 } });
    // "{title}（{n}）" splits into four pieces. A placeholder piece keeps its braces in the text and
    // its bare name beside it, and the element stays unset when none was given.
    const QList<RichPiece> expected {
        { u"{title}"_s, u"title"_s, {} },
        { u"（"_s, {}, {} },
        { u"{n}"_s, u"n"_s, 7 },
        { u"）"_s, {}, {} },
    };
    QCOMPARE(pieces, expected);

    // A text without placeholders is a single piece with neither name nor element.
    pieces = rich(u"en"_s, u"tip.word"_s);
    const QList<RichPiece> plain { { u"Word"_s, {}, {} } };
    QCOMPARE(pieces, plain);
}

// The joining word and the separators belong to the language: English puts a comma before the last
// "and", Chinese uses "、" and then 和 with a space on each side of it when the neighbours are Latin
// names.
void TestI18n::formatList_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    const QStringList two { u"Music"_s, u"Spotify"_s };
    QTest::addRow("zh-TW two") << u"zh-TW"_s << two << u"Music 和 Spotify"_s;
    QTest::addRow("zh-CN two") << u"zh-CN"_s << two << u"Music 和 Spotify"_s;
    QTest::addRow("en two") << u"en"_s << two << u"Music and Spotify"_s;
    QTest::addRow("es two") << u"es"_s << two << u"Music y Spotify"_s;
    QTest::addRow("zh-TW three") << u"zh-TW"_s << QStringList { u"Music"_s, u"Spotify"_s, u"mpv"_s }
                                 << u"Music、Spotify 和 mpv"_s;
    QTest::addRow("en three") << u"en"_s << QStringList { u"Music"_s, u"Spotify"_s, u"mpv"_s }
                              << u"Music, Spotify, and mpv"_s;
    // A single item has nothing to join, so it must come back bare in every interface language.
    for (const QString &code : uiLanguageCodes())
        QTest::addRow("%s one", qPrintable(code)) << code << QStringList { u"Spotify"_s } << u"Spotify"_s;
    QTest::addRow("empty") << u"en"_s << QStringList() << QString();
}

void TestI18n::formatList()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(i18n::formatList(items, lang), text);
}

// A space goes only between a Han character and a half-width letter or digit. Kana, hangul,
// full-width letters and punctuation get none. Text that is already spaced is left as it is, so a
// second pass adds nothing.
void TestI18n::cjkSpacing_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addRow("both sides") << u"A和B"_s << u"A 和 B"_s;
    QTest::addRow("digits") << u"3首9"_s << u"3 首 9"_s;
    QTest::addRow("already spaced") << u"A 和 B"_s << u"A 和 B"_s;
    QTest::addRow("kana untouched") << u"Aかな"_s << u"Aかな"_s;
    QTest::addRow("hangul untouched") << u"A한B"_s << u"A한B"_s;
    QTest::addRow("full-width letter") << u"Ａ和"_s << u"Ａ和"_s;
    QTest::addRow("punctuation") << u"A、和"_s << u"A、和"_s;
}

void TestI18n::cjkSpacing()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(addCjkSpacing(in), out);
}

// Spanish starts grouping at five digits, hence 3000 but 30.000. At most three decimals are kept.
// The values are written as doubles because Qt Test requires a row's data to have exactly the
// column's type.
void TestI18n::formatNumber_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("en grouping") << u"en"_s << 3000.0 << u"3,000"_s;
    QTest::addRow("zh-TW grouping") << u"zh-TW"_s << 3000.0 << u"3,000"_s;
    QTest::addRow("es four digits") << u"es"_s << 3000.0 << u"3000"_s;
    QTest::addRow("es five digits") << u"es"_s << 30000.0 << u"30.000"_s;
    QTest::addRow("vi") << u"vi"_s << 3000.0 << u"3.000"_s;
    QTest::addRow("es decimals") << u"es"_s << 1.5 << u"1,5"_s;
    QTest::addRow("three decimals") << u"en"_s << 1234.5678 << u"1,234.568"_s;
    // 0.0625 is exact in binary, so this is a true tie: rounding half to even would give 0.062.
    QTest::addRow("half up") << u"en"_s << 0.0625 << u"0.063"_s;
    QTest::addRow("negative") << u"en"_s << -12.5 << u"-12.5"_s;
}

void TestI18n::formatNumber()
{
    QFETCH(QString, lang);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(i18n::formatNumber(value, lang), text);
}

// The first code is the language to be named, the second the language to name it in. Chinese is
// asked for by script, zh-Hant or zh-Hans. Spanish names start with a capital here, though they
// are lower-case in running text, and a code without a name comes back as it is.
void TestI18n::languageName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("name");
    QTest::addRow("ja in zh-TW") << u"ja"_s << u"zh-TW"_s << u"日文"_s;
    QTest::addRow("ja in zh-CN") << u"ja"_s << u"zh-CN"_s << u"日语"_s;
    QTest::addRow("zh-Hant in en") << u"zh-Hant"_s << u"en"_s << u"Chinese (Traditional)"_s;
    QTest::addRow("zh-Hans in zh-TW") << u"zh-Hans"_s << u"zh-TW"_s << u"中文（簡體）"_s;
    QTest::addRow("zh-Hant in ja") << u"zh-Hant"_s << u"ja"_s << u"中国語（繁体字）"_s;
    QTest::addRow("pt in es capitalised") << u"pt"_s << u"es"_s << u"Portugués"_s;
    QTest::addRow("en in es capitalised") << u"en"_s << u"es"_s << u"Inglés"_s;
    QTest::addRow("ko in en") << u"ko"_s << u"en"_s << u"Korean"_s;
    QTest::addRow("th in vi") << u"th"_s << u"vi"_s << u"Tiếng Thái"_s;
    QTest::addRow("no name") << u"xx"_s << u"en"_s << u"xx"_s;
}

void TestI18n::languageName()
{
    QFETCH(QString, code);
    QFETCH(QString, lang);
    QFETCH(QString, name);
    QCOMPARE(i18n::languageName(code, lang), name);
}

// Only the second family depends on the language; es shares the one of zh-TW.
void TestI18n::fontFamilies_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("second");
    QTest::addRow("zh-CN") << u"zh-CN"_s << u"PingFang SC"_s;
    QTest::addRow("ja") << u"ja"_s << u"Hiragino Sans"_s;
    QTest::addRow("ko") << u"ko"_s << u"Apple SD Gothic Neo"_s;
    QTest::addRow("zh-TW") << u"zh-TW"_s << u"PingFang TC"_s;
    QTest::addRow("es") << u"es"_s << u"PingFang TC"_s;
}

void TestI18n::fontFamilies()
{
    QFETCH(QString, lang);
    QFETCH(QString, second);
    // The language goes through localeTag first, so a change to the tags can make these rows fail
    // too.
    const QStringList families = interfaceFontFamilies(localeTag(lang));
    // The order matters, since earlier families are tried first: the interface font leads, the one
    // for the language's script follows, and the generic family closes the list.
    QCOMPARE(families.first(), u"Geist Variable"_s);
    QCOMPARE(families.at(1), second);
    QCOMPARE(families.last(), u"sans-serif"_s);
    // Among these rows only ko wraps between words; es does not, although it is written with
    // spaces.
    QCOMPARE(wrapsBetweenWords(localeTag(lang)), lang == u"ko");
}

// The language is given once, to the constructor, and the calls after it take none. Each one is
// checked against a Japanese result, so a method that ignored the bound language would show.
void TestI18n::translatorIsBound()
{
    Translator ja(u"ja"_s);
    QCOMPARE(ja.lang(), u"ja"_s);
    QCOMPARE(ja.t(u"top.offline"_s), u"オフライン"_s);
    QCOMPARE(ja.t(u"display.themeDark"_s, { { u"name"_s, u"X"_s } }), u"X（ダーク）"_s);
    // Japanese joins even the last pair with "、" and has no joining word.
    QCOMPARE(ja.formatList({ u"Music"_s, u"Spotify"_s }), u"Music、Spotify"_s);
    QCOMPARE(ja.languageName(u"zh-Hans"_s), u"中国語（簡体字）"_s);

    // Here the pieces arrive as a list of maps instead of RichPiece values. The Japanese text goes
    // on after {code}, so there are three pieces where English has two, and the element is the
    // middle one.
    const QVariantList pieces = ja.rich(u"login.qrManual"_s, { { u"code"_s, u"X1"_s } });
    QCOMPARE(pieces.size(), 3);
    const QVariantMap element = pieces[1].toMap();
    QCOMPARE(element.value(u"isElement"_s).toBool(), true);
    QCOMPARE(element.value(u"name"_s).toString(), u"code"_s);
    QCOMPARE(element.value(u"element"_s).toString(), u"X1"_s);
}

// Runs the slots under a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
