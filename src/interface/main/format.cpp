// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/format.h"

#include <QLocale>

#include <cmath>

namespace vell::format {

using namespace Qt::StringLiterals;

QString clock(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const auto whole = qint64(std::floor(seconds));
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

QString offset(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // Round first so -0.001 reads +0.00s rather than -0.00s.
    double rounded = std::round(seconds * 100) / 100;
    if (rounded == 0)
        rounded = 0;
    return (rounded >= 0 ? u"+"_s : QString()) + QString::number(rounded, 'f', 2) + u"s"_s;
}

QString avatarLetter(const QString &displayName, const QString &email)
{
    for (const QString &source : { displayName.trimmed(), email.trimmed() }) {
        if (source.isEmpty())
            continue;
        // One user-perceived character, e.g. a surrogate pair, upper-cased by the locale's rules.
        const int length = source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1;
        return QLocale().toUpper(source.left(length));
    }
    return u"?"_s;
}

} // namespace vell::format
