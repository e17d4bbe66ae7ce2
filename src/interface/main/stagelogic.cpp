// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/stagelogic.h"

#include <cmath>

namespace vell::stage {

using namespace Qt::StringLiterals;

Screen choose(const Inputs &in)
{
    if (in.probing)
        return Screen::Empty;
    if (!in.hasTrack) {
        if (!in.denied.isEmpty())
            return Screen::Access;
        if (in.supported)
            return Screen::Idle;
        return in.inShell ? Screen::Unsupported : Screen::Preview;
    }
    if (!in.lyricsForThisSong || in.lyricsStatus == u"idle" || in.lyricsStatus == u"loading")
        return Screen::Loading;
    if (in.lyricsStatus == u"error")
        return Screen::Error;
    if (in.resultKind == u"synced" && in.timedLines > 0)
        return Screen::Synced;
    if (in.resultKind == u"plain")
        return Screen::Plain;
    if (in.resultKind == u"instrumental")
        return Screen::Instrumental;
    return Screen::NotFound;
}

QString screenName(Screen screen)
{
    switch (screen) {
    case Screen::Empty:
        return u"empty"_s;
    case Screen::Access:
        return u"access"_s;
    case Screen::Idle:
        return u"idle"_s;
    case Screen::Unsupported:
        return u"unsupported"_s;
    case Screen::Preview:
        return u"preview"_s;
    case Screen::Loading:
        return u"loading"_s;
    case Screen::Error:
        return u"error"_s;
    case Screen::Synced:
        return u"synced"_s;
    case Screen::Plain:
        return u"plain"_s;
    case Screen::Instrumental:
        return u"instrumental"_s;
    case Screen::NotFound:
        break;
    }
    return u"notFound"_s;
}

QStringList deniedPlayerNames(const QStringList &ids)
{
    QStringList names;
    for (const QString &id : ids)
        names << (id == u"music" ? u"Music"_s : u"Spotify"_s);
    return names;
}

double seekTargetForLine(double lineStart, double offset)
{
    return std::max(0.0, lineStart - offset - 0.3);
}

int columnShift(double stageHeight, double lineTop, double lineHeight)
{
    return int(std::lround(0.42 * stageHeight - (lineTop + lineHeight / 2)));
}

} // namespace vell::stage

namespace vell::keys {

Action forKey(int key, Qt::KeyboardModifiers modifiers, bool focusInEditableText)
{
    if (focusInEditableText || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return Action::None;
    switch (key) {
    case Qt::Key_Escape:
        return Action::ClosePanel;
    case Qt::Key_Space:
        return Action::PlayPause;
    case Qt::Key_Left:
        return Action::SeekBack;
    case Qt::Key_Right:
        return Action::SeekForward;
    case Qt::Key_BracketLeft:
        return Action::OffsetDown;
    case Qt::Key_BracketRight:
        return Action::OffsetUp;
    default:
        return Action::None;
    }
}

std::optional<double> arrowSeek(double position, double duration, bool hasTrack, int direction)
{
    if (!hasTrack || !(duration > 0))
        return std::nullopt;
    const double target = position + (direction < 0 ? -5.0 : 5.0);
    return std::clamp(target, 0.0, std::max(0.0, duration - 0.5));
}

} // namespace vell::keys
