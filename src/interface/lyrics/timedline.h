// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "interface/lyrics/analysistypes.h"

#include <QList>
#include <QString>

// Header-only value types: the learning side adds its fields to these and includes them without
// linking the lyrics library.
namespace vell {

// One display unit of a line: sung from `a` to `b` (seconds, b >= a).
struct TimedSeg {
    QString text;
    double a = 0;
    double b = 0;
    // An analysed line's token of this segment, with its index; none on plain lines.
    TokenRef tok {};

    Json toJson() const
    {
        Json j = Json::object();
        j["text"] = toStd(text);
        j["a"] = a;
        j["b"] = b;
        if (tok)
            j["ti"] = tok.ti();
        return j;
    }
    bool operator==(const TimedSeg &) const = default;
};

// A lyric line ready for karaoke display: at least one segment, texts in reading order.
struct TimedLine {
    double start = 0;
    double end = 0;
    QString text;
    QList<TimedSeg> segs;
    // The file's own translation: the lines at the same time after the sung one, joined by line
    // feeds. Empty when there is none.
    QString tr {}; // "{}": initializers that stop at `segs` need not name it
    // From an analysis: the romanisation and the phrase and grammar spans (over segment indices,
    // which are token indices there).
    QString ro {};
    QList<Span> spans {};

    Json toJson() const
    {
        Json j = Json::object();
        j["start"] = start;
        j["end"] = end;
        j["text"] = toStd(text);
        Json list = Json::array();
        for (const TimedSeg &seg : segs)
            list.push_back(seg.toJson());
        j["segs"] = std::move(list);
        if (!tr.isEmpty())
            j["tr"] = toStd(tr);
        if (!ro.isEmpty())
            j["ro"] = toStd(ro);
        return j;
    }
    bool operator==(const TimedLine &) const = default;
};

} // namespace vell

Q_DECLARE_TYPEINFO(vell::TimedSeg, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vell::TimedLine, Q_RELOCATABLE_TYPE);
