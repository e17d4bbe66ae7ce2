// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/store/sampleanalysis.h"

#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/text/analysiskey.h"
#include "interface/text/codepoints.h"

#include <initializer_list>

namespace vell {

namespace {

using namespace Qt::StringLiterals;

struct TokenText {
    QStringView t;
    QStringView k;
    QStringView r = {};
    QStringView pos = {};
    QStringView g = {};
    QStringView lm = {};
    QStringView lr = {};
};

struct SpanText {
    QStringView k;
    int a = 0;
    int b = 0;
    QStringView label;
    QStringView g;
    QStringView n = {};
};

struct LineText {
    std::initializer_list<TokenText> tokens;
    SpanText span;
    QStringView tr;
    QStringView ro;
};

// The tokens spell the line; their offsets follow from the texts.
AnalysisLine line(const LineText &in)
{
    AnalysisLine out;
    int at = 0;
    for (const TokenText &t : in.tokens) {
        const int end = at + int(codePointCount(t.t));
        out.tokens.append(Token { at, end, t.t.toString(), t.k.toString(), t.r.toString(), t.pos.toString(),
            t.g.toString(), t.lm.toString(), t.lr.toString() });
        out.text += t.t;
        at = end;
    }
    const SpanText &s = in.span;
    out.spans.append(Span { s.k.toString(), s.a, s.b, s.label.toString(), s.g.toString(), s.n.toString() });
    out.tr = in.tr.toString();
    out.ro = in.ro.toString();
    return out;
}

const TokenText blank { u" ", u"s" };
const TokenText no { u"の", u"p", {}, u"助詞", u"的（連接名詞）" };
const TokenText wo { u"を", u"p", {}, u"助詞", u"（受詞標記）" };
const TokenText ga { u"が", u"p", {}, u"助詞", u"（主語標記）" };

Analysis build()
{
    Analysis a { 1, u"ja"_s, u"zh-TW"_s, {} };
    a.lines = {
        line({ { { u"窓", u"w", u"まど", u"名詞", u"窗戶" }, wo,
                   { u"あけたら", u"w", {}, u"動詞", u"打開的話", u"開ける", u"あける" }, blank,
                   { u"パン", u"w", {}, u"名詞", u"麵包" }, no, { u"香り", u"w", u"かおり", u"名詞", u"香氣" } },
            { u"g", 2, 2, u"〜たら", u"一…就…；…之後", u"動詞た形加「ら」，表示前一個動作完成後發生的事。" },
            u"打開窗戶，飄來麵包的香氣", u"Mado o aketara pan no kaori" }),
        line({ { { u"ねむい", u"w", {}, u"形容詞", u"睏的、想睡的" }, { u"目", u"w", u"め", u"名詞", u"眼睛" },
                   { u"こすって", u"w", {}, u"動詞", u"揉（眼睛）", u"こする", u"こする" }, blank,
                   { u"湯気", u"w", u"ゆげ", u"名詞", u"熱氣、蒸氣" }, wo,
                   { u"かぞえる", u"w", {}, u"動詞", u"數、計算" } },
            { u"g", 2, 2, u"〜て", u"…然後…（動作的接續）", u"て形把兩個動作連在一起，先後發生。" },
            u"揉著惺忪的睡眼，數著升起的熱氣", u"Nemui me kosutte yuge o kazoeru" }),
        line({ { { u"バター", u"w", {}, u"名詞", u"奶油" }, ga,
                   { u"とけて", u"w", {}, u"動詞", u"融化", u"とける", u"とける" }, blank,
                   { u"朝", u"w", u"あさ", u"名詞", u"早晨" }, ga,
                   { u"ひろがる", u"w", {}, u"動詞", u"擴展、蔓延開來" } },
            { u"f", 4, 6, u"朝が広がる", u"早晨漸漸鋪展開來" }, u"奶油融化了，早晨漸漸展開",
            u"Batā ga tokete asa ga hirogaru" }),
        line(
            { { { u"小さな", u"w", u"ちいさな", u"連體詞", u"小小的" }, { u"ミルクパン", u"w", {}, u"名詞", u"牛奶鍋" },
                  blank, { u"ことこと", u"w", {}, u"副詞", u"咕嘟咕嘟（小火慢煮的聲音）" },
                  { u"歌う", u"w", u"うたう", u"動詞", u"唱歌" } },
                { u"f", 3, 4, u"ことこと歌う", u"咕嘟咕嘟地唱著", u"擬聲詞加動詞，把鍋子煮東西的聲音說成唱歌。" },
                u"小小的牛奶鍋，咕嘟咕嘟地唱著歌", u"Chiisana mirukupan kotokoto utau" }),
        line({ { { u"きみ", u"w", {}, u"代名詞", u"你" }, no, { u"笑い声", u"w", u"わらいごえ", u"名詞", u"笑聲" },
                   blank, { u"まだ", u"w", {}, u"副詞", u"還、仍然" }, { u"少し", u"w", u"すこし", u"副詞", u"一點點" },
                   { u"寝ぐせ", u"w", u"ねぐせ", u"名詞", u"睡亂的頭髮" } },
            { u"f", 4, 5, u"まだ少し", u"還有一點" }, u"你的笑聲，頭髮還有點睡亂",
            u"Kimi no waraigoe mada sukoshi neguse" }),
        line({ { { u"焼きたて", u"w", u"やきたて", u"名詞", u"剛烤好的" }, no,
                   { u"今日", u"w", u"きょう", u"名詞", u"今天" }, wo, blank,
                   { u"半分こ", u"w", u"はんぶんこ", u"名詞", u"（兩人）對半分" },
                   { u"しよう", u"w", {}, u"動詞", u"做吧", u"する", u"する" } },
            { u"g", 6, 6, u"〜よう", u"…吧（提議、決心）", u"動詞意向形，邀對方一起做，或表示自己的決心。" },
            u"把剛烤好的今天，分成兩半吧", u"Yakitate no kyō o hanbunko shiyō" }),
        line({ { { u"ひかり", u"w", {}, u"名詞", u"光" }, no, { u"ジャム", u"w", {}, u"名詞", u"果醬" }, wo, blank,
                   { u"たっぷり", u"w", {}, u"副詞", u"滿滿地" },
                   { u"ぬって", u"w", {}, u"動詞", u"塗抹", u"ぬる", u"ぬる" } },
            { u"f", 5, 6, u"たっぷり塗る", u"塗得滿滿的" }, u"抹上滿滿的光之果醬", u"Hikari no jamu o tappuri nutte" }),
        line({ { { u"いってきます", u"w", {}, u"寒暄語", u"我出門了", u"行ってくる", u"いってくる" }, blank,
                   { u"胸", u"w", u"むね", u"名詞", u"胸口、心裡" }, ga,
                   { u"あたたかい", u"w", {}, u"形容詞", u"溫暖的" } },
            { u"g", 2, 4, u"〜が〜い", u"（某處）感到…", u"用「が」點出感受的地方，再以形容詞說出那份感覺。" },
            u"我出門了，心裡暖暖的", u"Ittekimasu mune ga atatakai" }),
    };
    return a;
}

} // namespace

const Analysis &sampleAnalysis()
{
    static const Analysis sample = build();
    return sample;
}

const QString &sampleAnalysisKey()
{
    static const QString key
        = analysisKey(u"ja", u"zh-TW", prepareAnalysisLines(buildTimedLines(parseLrc(demoSongLrc()).lines)));
    return key;
}

std::optional<Analysis> sampleAnalysisFor(QStringView key)
{
    if (key != sampleAnalysisKey())
        return std::nullopt;
    return sampleAnalysis();
}

} // namespace vell
