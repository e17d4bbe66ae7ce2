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

} // namespace

QString ui(const SettingsStore *settings)
{
    return interfaceFamily(
        settings ? settings->fontFamilies() : QStringList { families::interface.toString() }, language(settings));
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
