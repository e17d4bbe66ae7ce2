// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/overlay/linesmirror.h"

#include <algorithm>
#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

std::optional<double> number(const Json &object, const char *key)
{
    if (!object.contains(key) || !object[key].is_number())
        return std::nullopt;
    const double v = object[key].get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

} // namespace

std::optional<MirroredLine> MirroredLine::fromJson(const Json &line)
{
    if (!line.is_object())
        return std::nullopt;
    const auto start = number(line, "start");
    const auto end = number(line, "end");
    if (!start || !end || !line.contains("segs") || !line["segs"].is_array() || line["segs"].empty())
        return std::nullopt;
    MirroredLine out;
    out.timing.start = *start;
    out.timing.end = *end;
    out.timing.text = stringAt(line, "text");
    for (const Json &seg : line["segs"]) {
        const auto a = number(seg, "a");
        const auto b = number(seg, "b");
        if (!seg.is_object() || !a || !b)
            return std::nullopt;
        out.timing.segs.append(TimedSeg { stringAt(seg, "text"), *a, std::max(*a, *b) });
    }
    out.tr = stringAt(line, "tr");
    out.view = toVariant(line).toMap();
    return out;
}

LinesMirror LinesMirror::fromMessage(const Json &payload)
{
    LinesMirror mirror;
    if (!payload.is_object())
        return mirror;
    if (payload.contains("song") && payload["song"].is_string())
        mirror.song = fromStd(payload["song"].get<std::string>());
    if (payload.contains("lines") && payload["lines"].is_array()) {
        QList<MirroredLine> lines;
        for (const Json &line : payload["lines"])
            if (auto read = MirroredLine::fromJson(line))
                lines.append(std::move(*read));
        // The current-line search needs them by start; equal starts keep their order.
        std::stable_sort(lines.begin(), lines.end(),
            [](const MirroredLine &x, const MirroredLine &y) { return x.timing.start < y.timing.start; });
        mirror.lines = std::move(lines);
    }
    if (payload.contains("lang") && payload["lang"].is_string())
        mirror.lang = fromStd(payload["lang"].get<std::string>());
    if (const auto offset = number(payload, "offset"))
        mirror.offset = *offset;
    return mirror;
}

} // namespace vell
