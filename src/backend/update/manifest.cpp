// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/manifest.h"

#include "backend/update/semver.h"
#include "core/json.h"

#include <QHostAddress>
#include <QTimeZone>

namespace vell::update {

using namespace Qt::StringLiterals;

QString runningTarget()
{
#if defined(Q_OS_MACOS)
    const QString os = u"darwin"_s;
#elif defined(Q_OS_WIN)
    const QString os = u"windows"_s;
#else
    const QString os = u"linux"_s;
#endif
#if defined(Q_PROCESSOR_X86_64)
    const QString arch = u"x86_64"_s;
#elif defined(Q_PROCESSOR_X86_32)
    const QString arch = u"i686"_s;
#elif defined(Q_PROCESSOR_ARM_64)
    const QString arch = u"aarch64"_s;
#elif defined(Q_PROCESSOR_ARM)
    const QString arch = u"armv7"_s;
#else
    const QString arch = u"unknown"_s;
#endif
    return os + u'-' + arch;
}

namespace {

// Digits at `pos`, exactly `count` of them.
std::optional<int> digits(QStringView s, qsizetype pos, int count)
{
    if (pos + count > s.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

bool expect(QStringView s, qsizetype pos, QChar c)
{
    return pos < s.size() && s[pos] == c;
}

std::optional<QDateTime> dateFail(QString *error, QString text)
{
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> parseRfc3339(const QString &text, QString *error)
{
    const QStringView s(text);
    const auto year = digits(s, 0, 4);
    if (!year || !expect(s, 4, u'-'))
        return dateFail(error, u"expected a four-digit year and \"-\" at the start"_s);
    const auto month = digits(s, 5, 2);
    if (!month || !expect(s, 7, u'-'))
        return dateFail(error, u"expected a two-digit month and \"-\" after the year"_s);
    if (*month < 1 || *month > 12)
        return dateFail(error, u"the month is out of range"_s);
    const auto day = digits(s, 8, 2);
    if (!day)
        return dateFail(error, u"expected a two-digit day after the month"_s);
    const QDate date(*year, *month, 1);
    if (*day < 1 || *day > date.daysInMonth())
        return dateFail(error, u"the day is out of range"_s);
    if (s.size() == 10)
        return dateFail(error, u"expected a time after the date"_s);
    if (!(expect(s, 10, u'T') || expect(s, 10, u't') || expect(s, 10, u' ')))
        return dateFail(error, u"expected \"T\" between the date and the time"_s);
    const auto hour = digits(s, 11, 2);
    const auto minute = digits(s, 14, 2);
    const auto second = digits(s, 17, 2);
    if (!hour || !expect(s, 13, u':') || !minute || !expect(s, 16, u':') || !second)
        return dateFail(error, u"expected the time as HH:MM:SS"_s);
    // 60 is a leap second.
    if (*hour > 23 || *minute > 59 || *second > 60)
        return dateFail(error, u"the time is out of range"_s);
    qsizetype pos = 19;
    int millis = 0;
    if (expect(s, pos, u'.')) {
        ++pos;
        const qsizetype start = pos;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9')
            ++pos;
        if (pos == start)
            return dateFail(error, u"expected digits after the decimal point of the seconds"_s);
        const QString fraction = s.mid(start, std::min<qsizetype>(3, pos - start)).toString().leftJustified(3, u'0');
        millis = fraction.toInt();
    }
    int offsetSeconds = 0;
    if (expect(s, pos, u'Z') || expect(s, pos, u'z')) {
        ++pos;
    } else if (expect(s, pos, u'+') || expect(s, pos, u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        const auto oh = digits(s, pos + 1, 2);
        const auto om = digits(s, pos + 4, 2);
        if (!oh || !expect(s, pos + 3, u':') || !om)
            return dateFail(error, u"expected the offset as +HH:MM or -HH:MM"_s);
        // The grammar allows up to 23:59, but no zone is further than 14 hours from UTC and a
        // larger offset gives no valid time.
        if (*oh > 23 || *om > 59 || *oh * 60 + *om > 14 * 60)
            return dateFail(error, u"the offset is out of range"_s);
        offsetSeconds = sign * (*oh * 3600 + *om * 60);
        pos += 6;
    } else {
        return dateFail(error, u"expected \"Z\" or an offset after the time"_s);
    }
    if (pos != s.size())
        return dateFail(error, u"unexpected text after the offset"_s);
    const QTime time(*hour, *minute, std::min(*second, 59), millis);
    const QDateTime result(QDate(*year, *month, *day), time, QTimeZone(offsetSeconds));
    if (!result.isValid())
        return dateFail(error, u"the date and time are out of range"_s);
    return result;
}

namespace {

// Depth of arrays and objects, counted outside strings; stops early once past `limit`.
bool depthWithin(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

QString invalid(const char *field, const QString &why)
{
    return u"invalid value for `%1`: %2"_s.arg(QString::fromLatin1(field), why);
}

} // namespace

bool packageUrlAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    const QHostAddress address(url.host());
    return url.host() == u"localhost" || (!address.isNull() && address.isLoopback());
}

QString parseManifest(const QByteArray &body, const QString &target, Manifest *out)
{
    if (body.size() > ManifestMaxBytes)
        return u"the update manifest is larger than %1 bytes"_s.arg(ManifestMaxBytes);
    if (!depthWithin(body, ManifestMaxDepth))
        return u"the update manifest is nested more than %1 levels deep"_s.arg(ManifestMaxDepth);
    const Json doc = parseJson(body);
    if (doc.is_discarded())
        return u"the update manifest is not valid JSON"_s;
    if (!doc.is_object())
        return u"the update manifest is not a JSON object"_s;

    Manifest m;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string())
        return u"the update manifest has no `version` text"_s;
    m.version = fromStd(version->get<std::string>());
    QString why;
    if (!parseSemVer(m.version, &why))
        return invalid("version", why);

    if (const auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
        if (!notes->is_string())
            return invalid("notes", u"expected a text"_s);
        m.notes = fromStd(notes->get<std::string>());
    }
    if (const auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
        if (!date->is_string())
            return invalid("pub_date", u"expected a text"_s);
        m.pubDate = fromStd(date->get<std::string>());
        if (!parseRfc3339(m.pubDate, &why))
            return invalid("pub_date", why);
    }

    // The package for this build: its entry in `platforms`, else the top-level fields.
    const Json *entry = &doc;
    if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
        if (!platforms->is_object())
            return invalid("platforms", u"expected an object"_s);
        const auto it = platforms->find(toStd(target));
        if (it == platforms->end())
            return u"the update manifest has no package for %1"_s.arg(target);
        if (!it->is_object())
            return invalid("platforms", u"the entry for %1 is not an object"_s.arg(target));
        entry = &*it;
    }
    const auto url = entry->find("url");
    if (url == entry->end() || !url->is_string())
        return u"the update manifest has no package `url` for %1"_s.arg(target);
    m.url = QUrl(fromStd(url->get<std::string>()), QUrl::StrictMode);
    if (!packageUrlAllowed(m.url))
        return invalid("url", u"expected an https address"_s);
    const auto signature = entry->find("signature");
    if (signature == entry->end() || !signature->is_string() || signature->get_ref<const std::string &>().empty())
        return u"the update manifest has no `signature` for %1"_s.arg(target);
    m.signature = fromStd(signature->get<std::string>());

    *out = std::move(m);
    return {};
}

} // namespace vell::update
