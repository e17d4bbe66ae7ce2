// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/typefaces.h"

#include "interface/assets/fonts.h"
#include "interface/settings/settingsstore.h"

namespace vell::typefaces {

using namespace Qt::StringLiterals;

namespace {

QString language(const SettingsStore *settings)
{
    return settings ? settings->documentLanguage() : u"zh-Hant-TW"_s;
}

bool writtenInCjk(const QString &tag)
{
    const QString lower = tag.toLower();
    for (const QStringView code : { u"zh", u"ja", u"ko" })
        if (lower == code || lower.startsWith(code + u'-'))
            return true;
    return false;
}

} // namespace

QString ui(const SettingsStore *settings)
{
    QStringList requested = settings ? settings->fontFamilies() : QStringList { families::interface.toString() };
    // In Chinese, Japanese and Korean the CJK face comes first: the Noto CJK faces carry only 400 and
    // 700, so Latin words in the Latin face at 500 or 600 would stand out from the CJK glyphs around
    // them; the CJK face's own Latin takes the same weight. Where that face is not installed (the
    // system's CJK faces have every weight) it drops out and the Latin face leads again.
    const QString tag = language(settings);
    if (writtenInCjk(tag))
        requested.prepend(cjkFallbackFor(tag));
    return interfaceFamily(requested, tag);
}

QString display(const SettingsStore *settings)
{
    return interfaceFamily({ families::display.toString() }, language(settings));
}

QString mono(const SettingsStore *settings)
{
    return interfaceFamily({ families::mono.toString() }, language(settings));
}

} // namespace vell::typefaces
