// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyricview/lyricfonts.h"

#include <QFont>
#include <QGuiApplication>

namespace vell {

using namespace Qt::StringLiterals;

// Chooses the family by an exact, case-sensitive match of the language tag, so a tag such as
// "ja-JP" or plain "zh" gets the last return; "vi" and "ru" use the application's own font.
QString lyricFamilyFor(const QString &lang)
{
    if (lang == u"ja")
        return u"Zen Kaku Gothic New"_s;
    if (lang == u"zh-Hant")
        return u"Noto Sans CJK TC"_s;
    if (lang == u"zh-Hans")
        return u"Noto Sans CJK SC"_s;
    if (lang == u"ko")
        return u"Noto Sans CJK KR"_s;
    if (lang == u"th")
        return u"Noto Sans Thai"_s;
    if (lang == u"vi" || lang == u"ru")
        return QGuiApplication::font().family();
    return u"Geist Variable"_s;
}

} // namespace vell
