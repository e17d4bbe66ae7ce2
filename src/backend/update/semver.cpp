// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/semver.h"

#include <limits>

namespace vell::update {

using namespace Qt::StringLiterals;

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isIdentifierChar(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), isAsciiDigit);
}

std::optional<quint64> number(QStringView s)
{
    if (s.isEmpty() || !allDigits(s) || (s.size() > 1 && s.front() == u'0'))
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : s) {
        const quint64 digit = quint64(c.unicode() - u'0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<SemVer> fail(QString *error, QString text)
{
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

} // namespace

std::optional<SemVer> parseSemVer(const QString &text, QString *error)
{
    QStringView rest(text);
    if (rest.startsWith(u'v'))
        rest = rest.mid(1);
    SemVer v;
    const qsizetype plus = rest.indexOf(u'+');
    if (plus >= 0) {
        const QStringView build = rest.mid(plus + 1);
        for (QStringView id : build.split(u'.'))
            if (id.isEmpty() || !std::all_of(id.begin(), id.end(), isIdentifierChar))
                return fail(error, u"`%1` has an empty or invalid build identifier"_s.arg(text));
        v.build = build.toString();
        rest = rest.left(plus);
    }
    const qsizetype dash = rest.indexOf(u'-');
    if (dash >= 0) {
        for (QStringView id : rest.mid(dash + 1).split(u'.')) {
            if (id.isEmpty() || !std::all_of(id.begin(), id.end(), isIdentifierChar))
                return fail(error, u"`%1` has an empty or invalid pre-release identifier"_s.arg(text));
            if (allDigits(id) && id.size() > 1 && id.front() == u'0')
                return fail(error, u"`%1` has a numeric pre-release identifier with a leading zero"_s.arg(text));
            v.pre << id.toString();
        }
        rest = rest.left(dash);
    }
    const QList<QStringView> core = rest.split(u'.');
    if (core.size() != 3)
        return fail(error, u"`%1` is not of the form MAJOR.MINOR.PATCH"_s.arg(text));
    const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch)
        return fail(error, u"`%1` needs whole numbers without leading zeros in MAJOR.MINOR.PATCH"_s.arg(text));
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compareSemVer(const SemVer &a, const SemVer &b)
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    // A pre-release comes before its release.
    if (a.pre.isEmpty() || b.pre.isEmpty())
        return a.pre.isEmpty() == b.pre.isEmpty() ? 0 : (a.pre.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const QString &x = a.pre[i], &y = b.pre[i];
        const bool xn = allDigits(x), yn = allDigits(y);
        if (xn && yn) {
            // Equal-length digit strings without leading zeros compare as numbers, at any size.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c < 0 ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1; // numeric identifiers come first
        } else if (const int c = x.compare(y); c != 0) {
            return c < 0 ? -1 : 1; // ASCII order
        }
    }
    if (a.pre.size() != b.pre.size())
        return a.pre.size() < b.pre.size() ? -1 : 1;
    return 0;
}

} // namespace vell::update
