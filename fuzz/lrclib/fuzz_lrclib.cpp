// SPDX-License-Identifier: GPL-3.0-or-later
// An LRCLIB answer body, as the lookup reads it: JSON with the answer's bounds, records, the best
// candidate, the document, and the document as the cache stores and reads it back.
#include "core/json.h"
#include "interface/lyrics/lrclib.h"
#include "interface/lyrics/lyricsbounds.h"
#include "require.h"

#include <cmath>
#include <cstdint>

using namespace vell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json body = parseJson(std::string_view(reinterpret_cast<const char *>(data), size), jsonlimits::answer);
    if (body.is_discarded())
        return 0;
    require(!nestsDeeperThan(body, jsonlimits::answer.maxDepth), "depth within the bound");
    const Json copy = body;
    require(copy == body, "a bounded value copies");

    QList<LrclibRecord> records;
    if (body.is_array()) {
        for (const Json &item : body)
            if (auto record = LrclibRecord::fromJson(item))
                records.append(std::move(*record));
    } else if (auto record = LrclibRecord::fromJson(body)) {
        records.append(std::move(*record));
    }
    for (const LrclibRecord &r : records) {
        require(!r.id || (*r.id >= 0 && *r.id <= LrclibRecord::MaxId), "id in range");
        require(!r.duration || (std::isfinite(*r.duration) && *r.duration >= 0), "duration finite");
    }
    for (const double duration : { 0.0, 215.0 }) {
        const SongQuery song { QStringLiteral("Blue (feat. X)"), QStringLiteral("Ann & Bo"), {}, duration };
        const LyricsDoc doc = boundLyrics(recordToDoc(bestCandidate(records, song)));
        require(withinLyricsBounds(doc.body), "document within the lyrics bounds");
        const Json stored = parseJson(dumpJson(doc.toJson()), jsonlimits::store);
        const auto back = LyricsDoc::fromJson(stored);
        require(back.has_value(), "the cached form reads back");
        require(back->kind == doc.kind && back->origin == doc.origin && back->ref == doc.ref, "same document");
    }
    return 0;
}
