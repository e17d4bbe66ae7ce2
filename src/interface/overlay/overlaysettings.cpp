// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/overlaysettings.h"

#include "interface/storage/keyvaluestore.h"

#include <algorithm>
#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

Json OverlaySettings::toJson() const
{
    Json j = Json::object();
    j["alpha"] = alpha;
    j["fontSize"] = fontSize;
    j["base"] = toStd(base);
    j["outline"] = outline;
    j["showTr"] = showTr;
    j["showNext"] = showNext;
    return j;
}

namespace {

// A whole number within the bounds, or nothing.
std::optional<int> boundedInt(const Json &fields, const char *key, int low, int high)
{
    if (!fields.contains(key) || !fields[key].is_number())
        return std::nullopt;
    const double value = fields[key].get<double>();
    if (!std::isfinite(value) || value != std::floor(value) || value < low || value > high)
        return std::nullopt;
    return int(value);
}

void takeFlag(const Json &fields, const char *key, bool &into)
{
    if (fields.contains(key) && fields[key].is_boolean())
        into = fields[key].get<bool>();
}

} // namespace

void OverlaySettings::merge(const Json &fields)
{
    if (!fields.is_object())
        return;
    if (const auto v = boundedInt(fields, "alpha", minAlpha, maxAlpha))
        alpha = *v;
    if (const auto v = boundedInt(fields, "fontSize", minFontSize, maxFontSize))
        fontSize = *v;
    if (fields.contains("base") && fields["base"].is_string()) {
        const QString b = fromStd(fields["base"].get<std::string>());
        if (b == u"black" || b == u"theme")
            base = b;
    }
    takeFlag(fields, "outline", outline);
    takeFlag(fields, "showTr", showTr);
    takeFlag(fields, "showNext", showNext);
}

OverlaySettingsStore::OverlaySettingsStore(KeyValueStore *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
    const std::optional<QString> text
        = m_storage ? m_storage->get(QString::fromLatin1(overlaysettings::storageKey)) : std::nullopt;
    if (!text)
        return;
    const Json doc = parseJson(*text);
    if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_number()
        || doc["version"].get<double>() != overlaysettings::storageVersion || !doc.contains("state"))
        return;
    m_state.merge(doc["state"]);
}

void OverlaySettingsStore::replace(OverlaySettings next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    if (m_storage) {
        Json doc = Json::object();
        doc["state"] = m_state.toJson();
        doc["version"] = overlaysettings::storageVersion;
        m_storage->set(QString::fromLatin1(overlaysettings::storageKey), dumpJsonQ(doc));
    }
    Q_EMIT changed();
}

void OverlaySettingsStore::set(const OverlaySettings &next)
{
    OverlaySettings checked = next;
    checked.alpha = std::clamp(checked.alpha, OverlaySettings::minAlpha, OverlaySettings::maxAlpha);
    checked.fontSize = std::clamp(checked.fontSize, OverlaySettings::minFontSize, OverlaySettings::maxFontSize);
    if (checked.base != u"theme")
        checked.base = u"black"_s;
    replace(std::move(checked));
}

void OverlaySettingsStore::smaller()
{
    OverlaySettings next = m_state;
    next.fontSize = std::max(OverlaySettings::minFontSize, next.fontSize - OverlaySettings::fontStep);
    replace(std::move(next));
}

void OverlaySettingsStore::bigger()
{
    OverlaySettings next = m_state;
    next.fontSize = std::min(OverlaySettings::maxFontSize, next.fontSize + OverlaySettings::fontStep);
    replace(std::move(next));
}

void OverlaySettingsStore::fainter()
{
    OverlaySettings next = m_state;
    next.alpha = std::max(OverlaySettings::minAlpha, next.alpha - OverlaySettings::alphaStep);
    replace(std::move(next));
}

void OverlaySettingsStore::darker()
{
    OverlaySettings next = m_state;
    next.alpha = std::min(OverlaySettings::maxAlpha, next.alpha + OverlaySettings::alphaStep);
    replace(std::move(next));
}

void OverlaySettingsStore::toggleBase()
{
    OverlaySettings next = m_state;
    next.base = next.base == u"theme" ? u"black"_s : u"theme"_s;
    replace(std::move(next));
}

void OverlaySettingsStore::toggleTranslation()
{
    OverlaySettings next = m_state;
    next.showTr = !next.showTr;
    replace(std::move(next));
}

} // namespace vell
