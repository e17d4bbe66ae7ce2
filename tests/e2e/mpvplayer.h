// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vell::e2e {

// A generated sine tone tagged like a song, so players report a title, an artist and an album.
// With `video`, a tiny 100 fps picture goes with it: mpv then tells its position frame by frame
// (10 ms steps) instead of by audio refill (about 60 ms steps under --ao=null).
struct Tone {
    QString title;
    QString artist;
    QString album;
    int seconds = 60;
    bool video = false;
    QString lyrics = {}; // written as the file's LYRICS tag when given
};

// Writes `tone` to `file` with ffmpeg (FLAC, or Matroska with the picture); an error text on failure.
QString makeTone(const QString &file, const Tone &tone);

// Runs `ready` (with events processed in between) until it holds or `ms` pass.
bool waitUntil(const std::function<bool()> &ready, int ms);

// mpv with its MPRIS plugin, playing files on the session bus of `bus`, read back over that bus.
class Mpv
{
public:
    static const QString BusName;

    explicit Mpv(QDBusConnection bus);
    ~Mpv();
    Mpv(const Mpv &) = delete;
    Mpv &operator=(const Mpv &) = delete;

    // Starts mpv on `files` (sound to the null output, and `options`) and waits until it is on the
    // bus and playing the first; an error text on failure. mpv inherits the process environment,
    // DBUS_SESSION_BUS_ADDRESS included.
    QString start(const QStringList &files, const QStringList &options = { QStringLiteral("--no-video") });
    void stop();

    // mpv's own position in seconds (MPRIS Position), nothing when the read fails.
    std::optional<double> position() const;
    QString playbackStatus() const;

private:
    std::optional<QVariant> property(const QString &name) const;

    QDBusConnection m_bus;
    QProcess m_process;
};

} // namespace vell::e2e
