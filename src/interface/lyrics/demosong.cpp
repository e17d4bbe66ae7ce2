// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/demosong.h"

namespace vell {

using namespace Qt::StringLiterals;

QString demoSongLrc()
{
    return u"[ti:焼きたての朝]\n"
           u"[ar:ミルクパン楽団]\n"
           u"[00:02.00]窓をあけたら パンの香り\n"
           u"[00:08.00]ねむい目こすって 湯気をかぞえる\n"
           u"[00:14.00]バターがとけて 朝がひろがる\n"
           u"[00:19.80]小さなミルクパン ことこと歌う\n"
           u"[00:25.60]きみの笑い声 まだ少し寝ぐせ\n"
           u"[00:31.80]焼きたての今日を 半分こしよう\n"
           u"[00:38.00]ひかりのジャムを たっぷりぬって\n"
           u"[00:42.20]いってきます 胸があたたかい\n"
           u"[00:48.00]\n"_s;
}

} // namespace vell
