// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell {
class SettingsStore;
}

// The window's typefaces with the CJK forms of the interface language; without settings, those of
// the default language.
namespace vell::typefaces {

QString ui(const SettingsStore *settings);
QString display(const SettingsStore *settings);
QString mono(const SettingsStore *settings);

} // namespace vell::typefaces
