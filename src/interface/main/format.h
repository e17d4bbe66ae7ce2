// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell::format {

// m:ss, floored to whole seconds, negative as 0, minutes unbounded (75:00).
QString clock(double seconds);
// "+0.00s", "-0.25s", "+1.50s": a sign for zero and positive values too, two decimals.
QString offset(double seconds);
// The avatar's letter: first character of the display name, else of the e-mail, else "?".
QString avatarLetter(const QString &displayName, const QString &email);

} // namespace vell::format
