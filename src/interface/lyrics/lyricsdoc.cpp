// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lyricsdoc.h"

#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

LyricsDoc LyricsDoc::synced(QString lrc, QString origin, std::optional<qint64> ref)
{
    return { Kind::Synced, std::move(lrc), std::move(origin), ref };
}

LyricsDoc LyricsDoc::plain(QString text, qint64 ref)
{
    return { Kind::Plain, std::move(text), u"lrclib"_s, ref };
}

LyricsDoc LyricsDoc::plainFile(QString text)
{
    return { Kind::Plain, std::move(text), u"file"_s, std::nullopt };
}

LyricsDoc LyricsDoc::instrumental()
{
    return { Kind::Instrumental, {}, {}, std::nullopt };
}

LyricsDoc LyricsDoc::none()
{
    return { Kind::None, {}, {}, std::nullopt };
}

QString LyricsDoc::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Synced:
        return u"synced"_s;
    case Kind::Plain:
        return u"plain"_s;
    case Kind::Instrumental:
        return u"instrumental"_s;
    case Kind::None:
        break;
    }
    return u"none"_s;
}

Json LyricsDoc::toJson() const
{
    Json j = Json::object();
    j["kind"] = toStd(kindName(kind));
    if (kind == Kind::Synced || kind == Kind::Plain) {
        j[kind == Kind::Synced ? "lrc" : "text"] = toStd(body);
        j["origin"] = toStd(origin);
        if (ref)
            j["ref"] = *ref;
    }
    return j;
}

std::optional<LyricsDoc> LyricsDoc::fromJson(const Json &j)
{
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string())
        return std::nullopt;
    const std::string kind = j["kind"].get<std::string>();
    // An id of a damaged entry (fractional, 1e300, negative) counts as absent.
    auto readRef = [&]() { return integerAt(j, "ref", 0, (qint64(1) << 53) - 1); };
    if (kind == "synced") {
        if (!j.contains("lrc") || !j["lrc"].is_string())
            return std::nullopt;
        const QString origin = stringAt(j, "origin");
        if (origin != u"lrclib" && origin != u"import" && origin != u"demo")
            return std::nullopt;
        return synced(fromStd(j["lrc"].get<std::string>()), origin, origin == u"lrclib" ? readRef() : std::nullopt);
    }
    if (kind == "plain") {
        if (!j.contains("text") || !j["text"].is_string())
            return std::nullopt;
        LyricsDoc doc = plain(fromStd(j["text"].get<std::string>()), 0);
        doc.ref = readRef();
        return doc;
    }
    if (kind == "instrumental")
        return instrumental();
    if (kind == "none")
        return none();
    return std::nullopt;
}

} // namespace vell
