// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/text/languageguess.h"

#include "interface/text/codepoints.h"
#include "interface/text/scriptclass.h"

#include <QHash>

#include <array>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// Order matters twice: it is the order of preference on equal scores.
enum Latin { En, Es, Fr, De, It, Pt, Id, LatinCount };

constexpr std::array<const char16_t *, LatinCount> latinCodes { u"en", u"es", u"fr", u"de", u"it", u"pt", u"id" };

constexpr const char16_t *latinWords[LatinCount][20] = {
    { u"the", u"and", u"you", u"i", u"my", u"is", u"to", u"in", u"me", u"it", u"of", u"your", u"that", u"we", u"on",
        u"be", u"love", u"can", u"don't", u"i'm" },
    { u"el", u"la", u"que", u"de", u"y", u"en", u"los", u"las", u"me", u"te", u"mi", u"tu", u"es", u"no", u"por",
        u"con", u"una", u"yo", u"para", u"amor" },
    { u"le", u"la", u"les", u"et", u"je", u"tu", u"de", u"des", u"un", u"une", u"est", u"pas", u"que", u"qui", u"moi",
        u"toi", u"mon", u"ma", u"dans", u"c'est" },
    { u"der", u"die", u"das", u"und", u"ich", u"du", u"nicht", u"ist", u"ein", u"eine", u"mit", u"mich", u"dich",
        u"mir", u"dir", u"wir", u"auf", u"zu", u"es", u"sie" },
    { u"il", u"la", u"che", u"e", u"di", u"non", u"un", u"una", u"mi", u"ti", u"io", u"tu", u"per", u"con", u"sei",
        u"sono", u"del", u"della", u"amore", u"è" },
    { u"o", u"a", u"que", u"de", u"e", u"não", u"um", u"uma", u"eu", u"você", u"meu", u"minha", u"com", u"para", u"é",
        u"do", u"da", u"te", u"se", u"amor" },
    { u"aku", u"kau", u"kamu", u"yang", u"dan", u"di", u"ini", u"itu", u"tak", u"tidak", u"dengan", u"untuk", u"cinta",
        u"ku", u"mu", u"akan", u"ada", u"dia", u"kita", u"saja" },
};

constexpr char16_t vietnameseLetters[] = u"ăâđơưạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ";

// word -> bit set of the languages whose list holds it
const QHash<QString, unsigned> &wordTable()
{
    static const QHash<QString, unsigned> table = [] {
        QHash<QString, unsigned> t;
        for (int lang = 0; lang < LatinCount; ++lang)
            for (const char16_t *word : latinWords[lang])
                t[QString::fromUtf16(word)] |= 1u << lang;
        return t;
    }();
    return table;
}

bool isVietnameseLetter(char32_t c)
{
    // Either letter case: compare the lower-case form with the list, which is all lower case.
    static const QString letters = QString::fromUtf16(vietnameseLetters);
    const char32_t lower = QChar::toLower(c);
    return lower < 0x10000 && letters.contains(QChar(char16_t(lower)));
}

bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

} // namespace

QString guessLanguage(QStringView text)
{
    qsizetype kana = 0, han = 0, simplified = 0, traditional = 0, hangul = 0, thai = 0, cyrillic = 0;
    forEachCodePoint(text, [&](char32_t c) {
        if (c < 0x80)
            return; // none of the counted scripts
        if (isStrictKana(c)) {
            ++kana;
        } else if (isHan(c)) {
            ++han;
            if (isSimplifiedOnly(c))
                ++simplified;
            else if (isTraditionalOnly(c))
                ++traditional;
        } else if (isHangul(c)) {
            ++hangul;
        } else if (isThai(c)) {
            ++thai;
        } else if (isCyrillic(c)) {
            ++cyrillic;
        }
    });
    if (kana >= 2)
        return u"ja"_s;
    if (hangul > han && hangul > 0)
        return u"ko"_s;
    if (han > 0)
        return simplified > traditional ? u"zh-Hans"_s : u"zh-Hant"_s;
    if (thai > 0)
        return u"th"_s;
    if (cyrillic > 0)
        return u"ru"_s;
    return guessLatinLanguage(text);
}

bool isCreditLine(QStringView line)
{
    static constexpr QStringView labels[]
        = { u"作詞", u"作词", u"作曲", u"編曲", u"编曲", u"詞", u"词", u"曲", u"製作人", u"制作人", u"작사", u"작곡",
              u"편곡", u"Lyrics", u"Lyricist", u"Music", u"Composer", u"Arranger", u"Producer" };
    const QStringView text = line.trimmed();
    if (text.isEmpty())
        return false;
    // Most lines are lyrics: one look at the first letter turns them away.
    switch (text.front().toLower().unicode()) {
    case u'作':
    case u'編':
    case u'编':
    case u'詞':
    case u'词':
    case u'曲':
    case u'製':
    case u'制':
    case u'작':
    case u'편':
    case u'l':
    case u'm':
    case u'c':
    case u'a':
    case u'p':
        break;
    default:
        return false;
    }
    for (const QStringView label : labels) {
        if (!text.startsWith(label, Qt::CaseInsensitive))
            continue;
        const QStringView rest = text.sliced(label.size()).trimmed();
        if (rest.startsWith(u':') || rest.startsWith(u'：'))
            return true;
    }
    return false;
}

QString guessLatinLanguage(QStringView text)
{
    bool vietnamese = false;
    forEachCodePoint(text, [&](char32_t c) {
        if (!vietnamese && c >= 0xC0 && isVietnameseLetter(c))
            vietnamese = true;
    });
    if (vietnamese)
        return u"vi"_s;

    std::array<int, LatinCount> score {};
    const auto &table = wordTable();
    QString word;
    auto endWord = [&] {
        if (word.isEmpty())
            return;
        const auto it = table.constFind(word);
        if (it != table.cend()) {
            for (int lang = 0; lang < LatinCount; ++lang)
                if (*it & (1u << lang))
                    ++score[size_t(lang)];
        }
        word.clear();
    };
    const QString lower = text.toString().toLower();
    const QChar *p = lower.constData();
    const QChar *const end = p + lower.size();
    while (p != end) {
        const QChar *const at = p;
        const char32_t c = nextCodePoint(p, end);
        if (c == u'\'' || QChar::isLetter(c))
            word.append(at, p - at);
        else
            endWord();
    }
    endWord();

    // Accent marks, each counted once and on the text as written.
    auto has = [&](char16_t c) { return text.contains(QChar(c)); };
    if (has(u'ñ') || has(u'¿') || has(u'¡'))
        score[Es] += 3;
    bool french = has(u'ç') || has(u'œ');
    for (qsizetype i = 0; !french && i + 1 < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        french = (c == u'à' || c == u'è' || c == u'ù') && isAsciiWordChar(text[i + 1]);
    }
    if (french)
        score[Fr] += 2;
    if (has(u'ä') || has(u'ö') || has(u'ü') || has(u'ß'))
        score[De] += 3;
    if (has(u'ã') || has(u'õ'))
        score[Pt] += 3;

    int best = En;
    for (int lang = 1; lang < LatinCount; ++lang)
        if (score[size_t(lang)] > score[size_t(best)])
            best = lang;
    if (score[size_t(best)] == 0)
        return u"en"_s;
    return QString::fromUtf16(latinCodes[size_t(best)]);
}

} // namespace vell
