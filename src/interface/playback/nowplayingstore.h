// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/playback/nowplaying.h"
#include "interface/playback/playbackclock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace vell {

class Bridge;

// The demo song's clock when there is no backend (preview mode).
class PreviewDemoClock
{
public:
    explicit PreviewDemoClock(double nowMs = 0);
    double position(double nowMs) const;
    bool playing() const { return m_playing; }
    PlayingTrack sample(double nowMs) const;
    void playPause(double nowMs);
    void seek(double position, double nowMs);
    void reset(double nowMs);

private:
    double m_base = 0;
    double m_anchor = 0;
    bool m_playing = true;
};

// A window's view of the player, fed by the backend's reports; the one place that drives it.
class NowPlayingStore : public QObject
{
    Q_OBJECT
public:
    struct State {
        std::optional<PlayingTrack> track;
        std::optional<PlaybackClock> clock;
        QStringList denied;
        bool supported = true;
        bool probing = true;
        bool demo = false;
        bool operator==(const State &) const = default;
    };

    // `clock` gives the window's monotonic time; it must outlive the store.
    NowPlayingStore(Bridge *bridge, const MonotonicClock *clock, QObject *parent = nullptr);
    ~NowPlayingStore() override;

    const State &state() const { return m_state; }
    // The song key of the track, null without one.
    QString songKey() const;
    // Playback position now, in player seconds (0 without a track).
    double position() const;

    void apply(const NowPlaying &report, double sampleTime);

    void followNowPlaying();
    void stopFollowing();
    bool following() const { return m_following; }

    void setDemo(bool on);
    void playPause();
    void seek(double position);
    void skip(const QString &direction);

Q_SIGNALS:
    void changed();
    // The song key moved to a new, non-null value.
    void songChanged(const QString &songKey);

private:
    void replace(State next);
    void applyPreviewSample();

    QPointer<Bridge> m_bridge;
    const MonotonicClock *m_clock;
    State m_state;
    bool m_following = false;
    quint64 m_followGeneration = 0;
    QMetaObject::Connection m_subscription;
    QString m_lastSong;
    PreviewDemoClock m_preview;
    QTimer m_previewTimer;
};

} // namespace vell
