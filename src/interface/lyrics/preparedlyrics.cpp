// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/preparedlyrics.h"

#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/text/languageguess.h"

namespace vell {

using namespace Qt::StringLiterals;

PreparedLyrics prepareLyrics(const LyricsDoc &doc)
{
    PreparedLyrics out;
    switch (doc.kind) {
    case LyricsDoc::Kind::Synced: {
        QList<TimedLine> timed = buildTimedLines(parseLrc(doc.body).lines);
        // Timed blank lines are not among the timed lines, so they take no part in the guess;
        // neither do translations nor credit lines ("作詞：…" above an English song).
        QStringList texts;
        texts.reserve(timed.size());
        for (const TimedLine &line : std::as_const(timed)) {
            if (!isCreditLine(line.text))
                texts.append(line.text);
        }
        out.detected = guessLanguage(texts.join(QChar(u'\n')));
        out.timed = std::move(timed);
        break;
    }
    case LyricsDoc::Kind::Plain:
        out.plain = splitLrcLines(doc.body);
        out.detected = guessLanguage(doc.body);
        break;
    case LyricsDoc::Kind::Instrumental:
    case LyricsDoc::Kind::None:
        out.detected = u"en"_s;
        break;
    }
    return out;
}

Json PreparedLyrics::toJson() const
{
    Json j = Json::object();
    if (timed) {
        Json list = Json::array();
        for (const TimedLine &line : *timed)
            list.push_back(line.toJson());
        j["timed"] = std::move(list);
    } else {
        j["timed"] = nullptr;
    }
    if (plain) {
        Json list = Json::array();
        for (const QString &line : *plain)
            list.push_back(toStd(line));
        j["plain"] = std::move(list);
    } else {
        j["plain"] = nullptr;
    }
    j["detected"] = toStd(detected);
    return j;
}

} // namespace vell
