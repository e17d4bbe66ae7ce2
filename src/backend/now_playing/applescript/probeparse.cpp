// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/applescript/probeparse.h"

#include <cmath>

namespace vell::backend::applescript {

using namespace Qt::StringLiterals;

ProbeOutcome classifyFailure(const QString &text)
{
    if (text.contains(u"-1743"_s))
        return ProbeOutcome::denied();
    if (text.contains(u"-1728"_s))
        return ProbeOutcome::stopped();
    if (text.contains(u"-600"_s))
        return ProbeOutcome::notRunning();
    return ProbeOutcome::failed(text.trimmed());
}

std::optional<double> parseScriptNumber(const QString &field)
{
    QString text = field.trimmed();
    text.replace(u',', u'.');
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "missing value" is AppleScript's empty.
static QString textField(const QString &field)
{
    const QString text = field.trimmed();
    return text == u"missing value"_s ? QString() : text;
}

ProbeOutcome parseProbeOutput(PlayerSource source, const QString &output)
{
    QString text = output;
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    if (text == u"stopped"_s)
        return ProbeOutcome::stopped();
    if (text == u"none"_s)
        return ProbeOutcome::notRunning();

    const QStringList fields = text.split(QChar(0x1F));
    if (fields.size() != 7)
        return ProbeOutcome::failed(u"unexpected probe output: "_s + text);

    std::optional<double> duration = parseScriptNumber(fields[4]);
    if (!duration)
        return ProbeOutcome::failed(u"bad duration: "_s + fields[4]);
    // Spotify answers in milliseconds; no song lasts 10000 s.
    if (source == PlayerSource::Spotify && *duration > 10000)
        *duration /= 1000;

    PlayingTrack track;
    track.source = source;
    track.playing = fields[0].trimmed() == u"playing"_s;
    track.title = textField(fields[1]);
    track.artist = textField(fields[2]);
    track.album = textField(fields[3]);
    track.duration = *duration;
    track.trackId = textField(fields[5]);
    const double position = parseScriptNumber(fields[6]).value_or(0.0);
    track.position = position > 0 ? position : 0.0; // also turns -0.0 into 0
    return ProbeOutcome::ofTrack(std::move(track));
}

} // namespace vell::backend::applescript
