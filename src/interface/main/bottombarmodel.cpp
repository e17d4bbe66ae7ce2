// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/bottombarmodel.h"

#include "interface/main/format.h"
#include "interface/main/songoffset.h"
#include "interface/main/typefaces.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"

#include <algorithm>
#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

BottomBarModel::BottomBarModel(QObject *parent)
    : BarModel(parent)
{
    m_clockWake.setSingleShot(true);
    m_clockWake.setTimerType(Qt::PreciseTimer);
    connect(&m_clockWake, &QTimer::timeout, this, &BottomBarModel::updateClock);
}

BottomBarModel::~BottomBarModel() = default;

LyricsStore *BottomBarModel::lyrics() const
{
    return view() ? view()->lyrics() : nullptr;
}

void BottomBarModel::attach(Interface *r)
{
    m_followedSong = r ? r->nowPlaying()->songKey() : QString();
    if (r) {
        follow(
            connect(r->settings(), &SettingsStore::changed, this, [this](const Settings &now, const Settings &before) {
                if (now.offsets != before.offsets)
                    Q_EMIT offsetChanged();
            }));
        follow(connect(r->nowPlaying(), &NowPlayingStore::changed, this, [this] {
            Q_EMIT trackChanged();
            const QString key = root()->nowPlaying()->songKey();
            if (key != m_followedSong) {
                m_followedSong = key;
                Q_EMIT offsetChanged();
                Q_EMIT lyricsChanged();
            }
            updateClock();
        }));
        if (LyricsStore *store = lyrics())
            follow(connect(store, &LyricsStore::changed, this, &BottomBarModel::lyricsChanged));
    }
    updateClock();
}

void BottomBarModel::languageSwitched()
{
    Q_EMIT lyricsChanged(); // the origin is a catalog text
}

void BottomBarModel::announce()
{
    Q_EMIT trackChanged();
    Q_EMIT offsetChanged();
    Q_EMIT lyricsChanged();
}

QString BottomBarModel::monoFamily() const
{
    return typefaces::mono(root() ? root()->settings() : nullptr);
}

bool BottomBarModel::hasTrack() const
{
    return root() && root()->nowPlaying()->state().track.has_value();
}

bool BottomBarModel::showSkip() const
{
    if (!root())
        return false;
    const auto &track = root()->nowPlaying()->state().track;
    return track && track->source != u"demo";
}

bool BottomBarModel::playing() const
{
    if (!root())
        return false;
    const auto &clock = root()->nowPlaying()->state().clock;
    return clock && clock->playing;
}

double BottomBarModel::duration() const
{
    if (!root())
        return 0;
    const auto &track = root()->nowPlaying()->state().track;
    return track ? std::max(0.0, track->duration) : 0.0;
}

QString BottomBarModel::durationText() const
{
    if (!root())
        return {};
    const auto &track = root()->nowPlaying()->state().track;
    return format::clock(track ? track->duration : 0);
}

QString BottomBarModel::offsetText() const
{
    const Interface *r = root();
    return format::offset(r ? songoffset::current(*r->settings(), *r->nowPlaying()) : 0);
}

bool BottomBarModel::lyricsAreForThisSong() const
{
    const QString key = root() ? root()->nowPlaying()->songKey() : QString();
    return lyrics() && !key.isNull() && lyrics()->state().song == key;
}

QString BottomBarModel::originText() const
{
    if (!lyricsAreForThisSong())
        return {};
    const auto &result = lyrics()->state().result;
    // The song's own plain lyrics are named too: the user should see why no lookup shows.
    if (!result || !(result->kind == LyricsDoc::Kind::Synced || result->origin == u"file"))
        return {};
    return tr()->t(u"origin."_s + result->origin);
}

bool BottomBarModel::showRemoveImport() const
{
    if (!lyricsAreForThisSong())
        return false;
    const auto &result = lyrics()->state().result;
    return result && result->kind == LyricsDoc::Kind::Synced && result->origin == u"import";
}

void BottomBarModel::setProgressSteps(int steps)
{
    steps = std::clamp(steps, 1, 100000);
    if (steps == m_progressSteps)
        return;
    m_progressSteps = steps;
    updateClock();
}

void BottomBarModel::updateClock()
{
    m_clockWake.stop();
    if (!root())
        return;
    const NowPlayingStore *np = root()->nowPlaying();
    const double position = np->position();
    const auto &track = np->state().track;
    const double clamped = track ? std::max(0.0, position) : 0.0;
    const auto second = qint64(std::floor(clamped));
    if (second != m_elapsedSecond || m_elapsedText.isEmpty()) {
        m_elapsedSecond = second;
        m_elapsedText = format::clock(clamped);
        Q_EMIT elapsedChanged();
    }
    const double duration = track ? track->duration : 0.0;
    const double steps = double(m_progressSteps);
    const double progress = duration > 0 ? std::floor(std::min(1.0, clamped / duration) * steps) / steps : 0.0;
    if (progress != m_progress) {
        m_progress = progress;
        Q_EMIT progressChanged();
    }

    // Sleep until the next whole second or the next step of the bar, whichever comes first.
    if (!track || !playing())
        return;
    double next = std::floor(clamped) + 1 - clamped;
    if (duration > 0 && progress < 1) {
        const double stepLength = duration / steps;
        next = std::min(next, (std::floor(clamped / stepLength) + 1) * stepLength - clamped);
    }
    m_clockWake.start(int(std::ceil(std::max(0.0, next) * 1000.0)) + 1);
}

void BottomBarModel::skip(const QString &direction)
{
    if (root())
        root()->nowPlaying()->skip(direction);
}

void BottomBarModel::playPause()
{
    if (root())
        root()->nowPlaying()->playPause();
}

void BottomBarModel::seekFraction(double fraction)
{
    if (!root())
        return;
    const auto &track = root()->nowPlaying()->state().track;
    if (!track || !(track->duration > 0))
        return;
    root()->nowPlaying()->seek(std::clamp(fraction, 0.0, 1.0) * track->duration);
}

void BottomBarModel::stepOffset(int direction)
{
    if (root())
        songoffset::step(*root()->settings(), *root()->nowPlaying(), direction);
}

void BottomBarModel::resetOffset()
{
    if (root())
        songoffset::reset(*root()->settings(), *root()->nowPlaying());
}

void BottomBarModel::removeImport()
{
    if (!root() || !lyrics())
        return;
    if (const auto &track = root()->nowPlaying()->state().track)
        lyrics()->clearImport(*track);
}

void BottomBarModel::chooseImport()
{
    // The chooser belongs to the frame: the stage's "not found" screen opens it too.
    if (view())
        view()->importer()->choose();
}

} // namespace vell
