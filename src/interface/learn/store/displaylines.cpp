// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/store/displaylines.h"

#include "interface/learn/store/mergeanalysis.h"

namespace vell {

Json displayLineJson(const TimedLine &line)
{
    Json j = Json::object();
    j["start"] = line.start;
    j["end"] = line.end;
    j["text"] = toStd(line.text);
    Json segs = Json::array();
    for (const TimedSeg &seg : line.segs) {
        Json s = Json::object();
        s["text"] = toStd(seg.text);
        s["a"] = seg.a;
        s["b"] = seg.b;
        if (const QList<PlacedPart> parts = segmentParts(seg); !parts.isEmpty()) {
            s["ti"] = seg.tok.ti();
            Json list = Json::array();
            for (const PlacedPart &part : parts) {
                Json p = Json::object();
                p["text"] = toStd(part.text);
                p["ruby"] = toStd(part.ruby);
                p["ps"] = part.ps;
                p["pl"] = part.pl;
                list.push_back(std::move(p));
            }
            s["parts"] = std::move(list);
        }
        segs.push_back(std::move(s));
    }
    j["segs"] = std::move(segs);
    if (!line.tr.isEmpty())
        j["tr"] = toStd(line.tr);
    if (!line.ro.isEmpty())
        j["ro"] = toStd(line.ro);
    if (!line.spans.isEmpty()) {
        // Segments are tokens on analysed lines, so token indices name segments.
        Json spans = Json::array();
        for (const Span &span : line.spans) {
            Json s = Json::object();
            s["from"] = span.a;
            s["to"] = span.b;
            s["kind"] = toStd(span.k);
            spans.push_back(std::move(s));
        }
        j["spans"] = std::move(spans);
    }
    return j;
}

} // namespace vell
