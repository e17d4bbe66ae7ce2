// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakeanalysis.h"

#include "interface/learn/analysis.h"
#include "interface/learn/ruby.h"
#include "interface/text/scriptclass.h"

#include <QHash>

namespace vell::fakes {

using namespace Qt::StringLiterals;

namespace {

struct Word {
    QStringView t;
    QStringView r;
    QStringView pos;
    QStringView g;
    QStringView lm = {};
    QStringView lr = {};
};

// The words of the Japanese song the demo's lyrics service serves, and a few more.
constexpr Word words[] = {
    { u"白い", u"しろい", u"adjective", u"white" },
    { u"灯台", u"とうだい", u"noun", u"lighthouse" },
    { u"夜", u"よる", u"noun", u"night" },
    { u"海", u"うみ", u"noun", u"sea" },
    { u"照らす", u"てらす", u"verb", u"to light up" },
    { u"波", u"なみ", u"noun", u"wave" },
    { u"音", u"おと", u"noun", u"sound" },
    { u"胸", u"むね", u"noun", u"chest, heart" },
    { u"奥", u"おく", u"noun", u"the depths" },
    { u"響く", u"ひびく", u"verb", u"to resound" },
    { u"遠い", u"とおい", u"adjective", u"far" },
    { u"船", u"ふね", u"noun", u"ship" },
    { u"影", u"かげ", u"noun", u"shadow" },
    { u"数えて", u"かぞえて", u"verb", u"counting", u"数える", u"かぞえる" },
    { u"眠れない", u"ねむれない", u"verb", u"cannot sleep", u"眠る", u"ねむる" },
    { u"小さな", u"ちいさな", u"adjective", u"small" },
    { u"歌う", u"うたう", u"verb", u"to sing" },
    { u"歌", u"うた", u"noun", u"song" },
    { u"聞こえる", u"きこえる", u"verb", u"to be heard" },
    { u"風", u"かぜ", u"noun", u"wind" },
    { u"乗せた", u"のせた", u"verb", u"carried on", u"乗せる", u"のせる" },
    { u"言葉", u"ことば", u"noun", u"words" },
    { u"明日", u"あした", u"noun", u"tomorrow" },
    { u"朝", u"あさ", u"noun", u"morning" },
    { u"届く", u"とどく", u"verb", u"to reach" },
    { u"光", u"ひかり", u"noun", u"light" },
    { u"回れ", u"まわれ", u"verb", u"turn!", u"回る", u"まわる" },
    { u"迷う", u"まよう", u"verb", u"to lose one's way" },
    { u"人", u"ひと", u"noun", u"person" },
    { u"帰る", u"かえる", u"verb", u"to go home" },
    { u"道", u"みち", u"noun", u"road" },
    { u"見せて", u"みせて", u"verb", u"show me", u"見せる", u"みせる" },
    { u"砂", u"すな", u"noun", u"sand" },
    { u"書いた", u"かいた", u"verb", u"wrote", u"書く", u"かく" },
    { u"名前", u"なまえ", u"noun", u"name" },
    { u"潮", u"しお", u"noun", u"tide" },
    { u"連れて", u"つれて", u"verb", u"taking along", u"連れる", u"つれる" },
    { u"僕", u"ぼく", u"pronoun", u"I" },
    { u"待って", u"まって", u"verb", u"waiting", u"待つ", u"まつ" },
    { u"ひとつずつ", u"", u"adverb", u"one by one" },
    { u"きっと", u"", u"adverb", u"surely" },
    { u"はず", u"", u"noun", u"ought to" },
    { u"ねえ", u"", u"interjection", u"hey" },
    { u"それでも", u"", u"conjunction", u"even so" },
    { u"ここ", u"", u"pronoun", u"here" },
    { u"いる", u"", u"verb", u"to be (ongoing)" },
    { u"ゆく", u"", u"verb", u"to go" },
};

constexpr QStringView particles[]
    = { u"が", u"を", u"の", u"で", u"に", u"は", u"へ", u"と", u"も", u"よ", u"ね", u"かな", u"には", u"ために" };

// Hepburn for hiragana; two-character entries (きゃ) are tried first.
const QHash<QString, QString> &romaji()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const QStringView rows[][2] = { { u"あいうえお", u"a i u e o" }, { u"かきくけこ", u"ka ki ku ke ko" },
            { u"さしすせそ", u"sa shi su se so" }, { u"たちつてと", u"ta chi tsu te to" },
            { u"なにぬねの", u"na ni nu ne no" }, { u"はひふへほ", u"ha hi fu he ho" },
            { u"まみむめも", u"ma mi mu me mo" }, { u"やゆよ", u"ya yu yo" }, { u"らりるれろ", u"ra ri ru re ro" },
            { u"わをん", u"wa o n" }, { u"がぎぐげご", u"ga gi gu ge go" }, { u"ざじずぜぞ", u"za ji zu ze zo" },
            { u"だぢづでど", u"da ji zu de do" }, { u"ばびぶべぼ", u"ba bi bu be bo" },
            { u"ぱぴぷぺぽ", u"pa pi pu pe po" } };
        for (const auto &row : rows) {
            const QStringList sounds = row[1].toString().split(u' ');
            for (qsizetype i = 0; i < row[0].size(); ++i)
                t.insert(row[0].mid(i, 1).toString(), sounds.value(i));
        }
        const QStringView glides[][2]
            = { { u"き", u"k" }, { u"し", u"sh" }, { u"ち", u"ch" }, { u"に", u"n" }, { u"ひ", u"h" }, { u"み", u"m" },
                  { u"り", u"r" }, { u"ぎ", u"g" }, { u"じ", u"j" }, { u"び", u"b" }, { u"ぴ", u"p" } };
        for (const auto &g : glides) {
            const bool palatal = g[1] == u"sh" || g[1] == u"ch" || g[1] == u"j";
            t.insert(g[0] + u"ゃ"_s, g[1] + (palatal ? u"a"_s : u"ya"_s));
            t.insert(g[0] + u"ゅ"_s, g[1] + (palatal ? u"u"_s : u"yu"_s));
            t.insert(g[0] + u"ょ"_s, g[1] + (palatal ? u"o"_s : u"yo"_s));
        }
        return t;
    }();
    return table;
}

// Hepburn of a hiragana text; nothing when some character has none.
std::optional<QString> hepburn(const QString &kana, bool particle)
{
    if (particle && kana == u"は")
        return u"wa"_s;
    if (particle && kana == u"を")
        return u"o"_s;
    if (particle && kana == u"へ")
        return u"e"_s;
    QString out;
    bool doubleNext = false;
    for (qsizetype i = 0; i < kana.size();) {
        if (kana.at(i) == u'っ') {
            doubleNext = true;
            ++i;
            continue;
        }
        QString sound = romaji().value(kana.mid(i, 2));
        qsizetype used = 2;
        if (sound.isEmpty()) {
            sound = romaji().value(kana.mid(i, 1));
            used = 1;
        }
        if (kana.at(i) == u'ー' && !out.isEmpty()) {
            sound = out.right(1);
            used = 1;
        }
        if (sound.isEmpty())
            return std::nullopt;
        if (doubleNext)
            sound.prepend(sound.at(0));
        doubleNext = false;
        out += sound;
        i += used;
    }
    return out;
}

enum class Run { Blank, Symbol, Han, Hiragana, Katakana, Hangul, Other };

Run runOf(char32_t c)
{
    if (QChar::isSpace(c))
        return Run::Blank;
    if (QChar::isPunct(c) || QChar::isSymbol(c))
        return Run::Symbol;
    if (isHan(c))
        return Run::Han;
    if (c == prolongedSoundMark || QChar::script(c) == QChar::Script_Katakana)
        return Run::Katakana;
    if (QChar::script(c) == QChar::Script_Hiragana)
        return Run::Hiragana;
    if (isHangul(c))
        return Run::Hangul;
    return Run::Other;
}

const Word *wordAt(const QList<uint> &text, qsizetype at)
{
    const Word *best = nullptr;
    qsizetype bestLength = 0;
    for (const Word &w : words) {
        const QList<uint> cps = w.t.toString().toUcs4();
        if (cps.size() > bestLength && at + cps.size() <= text.size()
            && std::equal(cps.cbegin(), cps.cend(), text.cbegin() + at)) {
            best = &w;
            bestLength = cps.size();
        }
    }
    return best;
}

QString textOf(const QList<uint> &text, qsizetype from, qsizetype to)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData()) + from, to - from);
}

AnalysisLine analyse(const QString &lineText, bool japanese)
{
    AnalysisLine line;
    line.text = lineText;
    const QList<uint> text = lineText.toUcs4();
    for (qsizetype at = 0; at < text.size();) {
        Token token;
        token.s = int(at);
        if (const Word *w = japanese ? wordAt(text, at) : nullptr) {
            token.t = w->t.toString();
            token.k = u"w"_s;
            token.r = w->r.toString();
            token.pos = w->pos.toString();
            token.g = w->g.toString();
            token.lm = w->lm.toString();
            token.lr = w->lr.toString();
        } else {
            const Run run = runOf(text.at(at));
            qsizetype end = at + 1;
            while (run != Run::Symbol && end < text.size() && runOf(text.at(end)) == run
                && !(japanese && wordAt(text, end)))
                ++end;
            token.t = textOf(text, at, end);
            token.k = run == Run::Blank ? u"s"_s : run == Run::Symbol ? u"x"_s : u"w"_s;
            if (run == Run::Hiragana
                && std::find(std::begin(particles), std::end(particles), token.t) != std::end(particles)) {
                token.k = u"p"_s;
                token.pos = u"particle"_s;
            }
        }
        at += token.t.toUcs4().size();
        token.e = int(at);
        line.tokens.append(token);
    }

    // One phrase where the first word meets a particle, and the te-forms as grammar.
    for (qsizetype i = 0; i + 1 < line.tokens.size(); ++i) {
        const Token &word = line.tokens.at(i);
        const Token &next = line.tokens.at(i + 1);
        if (word.k == u"w" && next.k == u"p") {
            line.spans.append(Span { u"f"_s, int(i), int(i + 1), word.t + next.t,
                word.g.isEmpty() ? word.t : word.g + u" (" + next.t + u")" });
            break;
        }
    }
    for (qsizetype i = 0; i < line.tokens.size(); ++i) {
        const Token &t = line.tokens.at(i);
        if (!t.lm.isEmpty() && t.t.endsWith(u'て'))
            line.spans.append(Span { u"g"_s, int(i), int(i), u"〜て"_s, u"te-form: linking, or a request"_s,
                u"The dictionary form is "_s + t.lm + u"."_s });
    }

    if (japanese) {
        QStringList sounds;
        for (const Token &t : line.tokens) {
            if (t.k == u"s")
                continue;
            std::optional<QString> sound
                = t.k == u"x" ? std::optional(t.t) : hepburn(toHiragana(t.r.isEmpty() ? t.t : t.r), t.k == u"p");
            if (!sound)
                return line; // a word the list does not know: no romanisation rather than a wrong one
            sounds << *sound;
        }
        line.ro = sounds.join(u' ');
        if (!line.ro.isEmpty())
            line.ro[0] = line.ro.at(0).toUpper();
    }
    return line;
}

} // namespace

Json sketchAnalysis(const QString &lang, const QString &gloss, const QStringList &lines)
{
    Analysis analysis;
    analysis.lang = lang;
    analysis.gloss = gloss;
    const bool japanese = lang == u"ja";
    for (const QString &text : lines)
        analysis.lines.append(analyse(text, japanese));
    return analysis.toJson();
}

} // namespace vell::fakes
