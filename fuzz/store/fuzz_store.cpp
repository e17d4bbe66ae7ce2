// SPDX-License-Identifier: GPL-3.0-or-later
// Each entry of the key-value store as its reader takes it: the first byte picks the entry
// ("vell.settings", "vell.lyrics.v1", "vell.imports.v1"), the rest is its stored text.
#include "core/json.h"
#include "interface/lyrics/lyricsbounds.h"
#include "interface/lyrics/lyricsdoc.h"
#include "interface/settings/settings.h"
#include "require.h"

#include <cmath>
#include <cstdint>

using namespace vell;

namespace {

void checkSettings(const Settings &s)
{
    require(s.fontSize >= settings::minFontSize && s.fontSize <= settings::maxFontSize, "fontSize in range");
    require(s.alpha >= 0 && s.alpha <= 100, "alpha in range");
    require(s.offsets.size() <= settings::maxSongEntries, "offsets bounded");
    require(s.langOverrides.size() <= settings::maxSongEntries, "overrides bounded");
    for (const double v : s.offsets)
        require(settings::offsetInRange(v), "offset finite and in range");
    require(s.rows.size() == 3, "three rows");
}

void settingsEntry(const Json &doc)
{
    if (!doc.is_object())
        return;
    const auto state = doc.find("state");
    if (state == doc.end())
        return;
    Settings s = Settings::defaults(QStringLiteral("en"), QStringLiteral("zh-TW"));
    s.merge(*state);
    checkSettings(s);
    // What is written reads back the same.
    Settings again = Settings::defaults(QStringLiteral("ja"), QStringLiteral("ko"));
    again.merge(parseJson(dumpJson(s.toJson()), jsonlimits::store));
    require(again == s, "settings round trip");
}

void cacheEntry(const Json &map)
{
    if (!map.is_object())
        return;
    for (const auto &[key, entry] : map.items()) {
        if (!entry.is_object())
            continue;
        const auto r = entry.find("r");
        if (r == entry.end())
            continue;
        if (const auto doc = LyricsDoc::fromJson(*r)) {
            require(!doc->ref || (*doc->ref >= 0 && *doc->ref < (qint64(1) << 53)), "ref in range");
            require(withinLyricsBounds(boundLyrics(*doc).body), "cached lyrics bounded");
        }
    }
}

void importsEntry(const Json &map)
{
    if (!map.is_object())
        return;
    for (const auto &[key, text] : map.items()) {
        if (!text.is_string())
            continue;
        const QString bounded = boundLyricsText(fromStd(text.get<std::string>()));
        require(withinLyricsBounds(bounded), "import bounded");
        require(boundLyricsText(bounded) == bounded, "bounding twice changes nothing");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const Json doc = parseJson(text, jsonlimits::store);
    if (doc.is_discarded())
        return 0;
    require(!nestsDeeperThan(doc, jsonlimits::store.maxDepth), "depth within the bound");
    switch (data[0] % 3) {
    case 0:
        settingsEntry(doc);
        break;
    case 1:
        cacheEntry(doc);
        break;
    default:
        importsEntry(doc);
        break;
    }
    return 0;
}
