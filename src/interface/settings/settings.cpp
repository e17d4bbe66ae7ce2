// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/settings.h"

#include "interface/i18n/languages.h"

#include <QSet>

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

QList<LyricRow> Settings::defaultRows()
{
    return { { u"orig"_s, true }, { u"tr"_s, true }, { u"rom"_s, false } };
}

Settings Settings::defaults(const QString &uiLang, const QString &gloss)
{
    Settings s;
    s.uiLang = uiLang;
    s.gloss = gloss;
    return s;
}

Json Settings::toJson() const
{
    Json json = Json::object();
    json["theme"] = toStd(theme);
    json["custom"]
        = Json { { "bg", toStd(custom.bg) }, { "text", toStd(custom.text) }, { "sung", toStd(custom.sung) } };
    json["alpha"] = alpha;
    json["fontSize"] = fontSize;
    json["align"] = toStd(align);
    Json rowList = Json::array();
    for (const LyricRow &row : rows)
        rowList.push_back(Json::array({ toStd(row.id), row.visible }));
    json["rows"] = rowList;
    json["ruby"] = ruby;
    json["marks"] = marks;
    json["analysisOn"] = analysisOn;
    // The maps' keys are distinct already: appending keeps building linear in their number.
    Json offsetMap = Json::object();
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        appendMember(offsetMap, toStd(it.key()), it.value());
    json["offsets"] = offsetMap;
    json["gloss"] = toStd(gloss);
    json["uiLang"] = toStd(uiLang);
    Json overrideMap = Json::object();
    for (auto it = langOverrides.cbegin(); it != langOverrides.cend(); ++it)
        appendMember(overrideMap, toStd(it.key()), toStd(it.value()));
    json["langOverrides"] = overrideMap;
    return json;
}

static std::optional<QString> text(const Json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return fromStd(v.get<std::string>());
}

// A whole number within [min, max] (a fraction rounds to the nearest); anything else, a value
// out of range included, is refused like a wrong type.
static std::optional<int> integer(const Json &v, int min, int max)
{
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < min - 0.5 || d >= max + 0.5)
        return std::nullopt;
    return std::clamp(int(std::lround(d)), min, max);
}

static std::optional<CustomColors> customColors(const Json &v)
{
    if (!v.is_object())
        return std::nullopt;
    const auto colour = [&v](const char *name) -> std::optional<QString> {
        const auto it = v.find(name);
        if (it == v.end())
            return std::nullopt;
        const auto t = text(*it);
        if (!t || !t->startsWith(u'#') || !theme::parseHex(*t))
            return std::nullopt;
        return t;
    };
    const auto bg = colour("bg");
    const auto fg = colour("text");
    const auto sung = colour("sung");
    if (!bg || !fg || !sung)
        return std::nullopt;
    return CustomColors { *bg, *fg, *sung };
}

static std::optional<QList<LyricRow>> lyricRows(const Json &v)
{
    if (!v.is_array() || v.size() != 3)
        return std::nullopt;
    QList<LyricRow> rows;
    QSet<QString> seen;
    for (const Json &pair : v) {
        if (!pair.is_array() || pair.size() != 2 || !pair[1].is_boolean())
            return std::nullopt;
        const auto id = text(pair[0]);
        if (!id || !(*id == u"orig" || *id == u"tr" || *id == u"rom") || seen.contains(*id))
            return std::nullopt;
        seen.insert(*id);
        rows.append({ *id, pair[1].get<bool>() });
    }
    return rows;
}

QStringList Settings::merge(const Json &fields)
{
    QStringList taken;
    if (!fields.is_object())
        return taken;
    for (const auto &[name, v] : fields.items()) {
        bool ok = false;
        if (name == "theme") {
            if (const auto t = text(v); t && theme::ids().contains(*t)) {
                theme = *t;
                ok = true;
            }
        } else if (name == "custom") {
            if (const auto c = customColors(v)) {
                custom = *c;
                ok = true;
            }
        } else if (name == "alpha") {
            if (const auto n = integer(v, 0, 100)) {
                alpha = *n;
                ok = true;
            }
        } else if (name == "fontSize") {
            if (const auto n = integer(v, settings::minFontSize, settings::maxFontSize)) {
                fontSize = *n;
                ok = true;
            }
        } else if (name == "align") {
            if (const auto t = text(v); t && (*t == u"center" || *t == u"left")) {
                align = *t;
                ok = true;
            }
        } else if (name == "rows") {
            if (const auto r = lyricRows(v)) {
                rows = *r;
                ok = true;
            }
        } else if (name == "ruby" || name == "marks" || name == "analysisOn") {
            if (v.is_boolean()) {
                bool &flag = name == "ruby" ? ruby : name == "marks" ? marks : analysisOn;
                flag = v.get<bool>();
                ok = true;
            }
        } else if (name == "offsets") {
            if (v.is_object() && v.size() <= size_t(settings::maxSongEntries)) {
                QMap<QString, double> map;
                for (const auto &[key, seconds] : v.items()) {
                    if (seconds.is_number() && settings::offsetInRange(seconds.get<double>()))
                        map.insert(fromStd(key), seconds.get<double>());
                }
                offsets = std::move(map);
                ok = true;
            }
        } else if (name == "gloss" || name == "uiLang") {
            if (const auto t = text(v); t && i18n::isUiLanguage(*t)) {
                (name == "gloss" ? gloss : uiLang) = *t;
                ok = true;
            }
        } else if (name == "langOverrides") {
            if (v.is_object() && v.size() <= size_t(settings::maxSongEntries)) {
                QMap<QString, QString> map;
                for (const auto &[key, code] : v.items()) {
                    if (const auto t = text(code); t && !t->isEmpty() && t->size() <= settings::maxLanguageCode)
                        map.insert(fromStd(key), *t);
                }
                langOverrides = std::move(map);
                ok = true;
            }
        }
        if (ok)
            taken << fromStd(name);
    }
    return taken;
}

namespace settings {

bool offsetInRange(double seconds)
{
    return std::isfinite(seconds) && std::abs(seconds) <= maxOffset;
}

std::optional<double> roundOffset(double seconds)
{
    if (!offsetInRange(seconds) || std::abs(seconds) < 0.001)
        return std::nullopt;
    return std::floor(seconds * 100 + 0.5) / 100;
}

} // namespace settings

} // namespace vell
