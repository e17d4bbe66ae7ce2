// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/mpvplayer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace vell::e2e {

using namespace Qt::StringLiterals;

namespace {

const QString ObjectPath = u"/org/mpris/MediaPlayer2"_s;
const QString PlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;

} // namespace

const QString Mpv::BusName = u"org.mpris.MediaPlayer2.mpv"_s;

QString makeTone(const QString &file, const Tone &tone)
{
    QStringList args { u"-loglevel"_s, u"error"_s, u"-y"_s };
    if (tone.video)
        args << u"-f"_s << u"lavfi"_s << u"-i"_s << u"color=c=black:s=16x16:r=100:d=%1"_s.arg(tone.seconds);
    args << u"-f"_s << u"lavfi"_s << u"-i"_s << u"sine=frequency=440:duration=%1:sample_rate=8000"_s.arg(tone.seconds);
    args << u"-metadata"_s << u"title="_s + tone.title << u"-metadata"_s << u"artist="_s + tone.artist << u"-metadata"_s
         << u"album="_s + tone.album;
    if (!tone.lyrics.isEmpty())
        args << u"-metadata"_s << u"lyrics="_s + tone.lyrics;
    if (tone.video)
        args << u"-c:v"_s << u"libx264"_s << u"-preset"_s << u"ultrafast"_s << u"-g"_s << u"100"_s;
    args << u"-c:a"_s << u"flac"_s << u"-f"_s << (tone.video ? u"matroska"_s : u"flac"_s) << file;
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, args);
    if (!ffmpeg.waitForFinished(20000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return u"ffmpeg failed: "_s + QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
    return {};
}

bool waitUntil(const std::function<bool()> &ready, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

Mpv::Mpv(QDBusConnection bus)
    : m_bus(std::move(bus))
{ }

Mpv::~Mpv()
{
    stop();
}

QString Mpv::start(const QStringList &files, const QStringList &options)
{
    // No user configuration, so the plugin is named explicitly.
    QString plugin = u"/usr/lib/mpv-mpris/mpris.so"_s;
    if (!QFile::exists(plugin))
        plugin = u"/etc/mpv/scripts/mpris.so"_s;
    if (!QFile::exists(plugin))
        return u"the mpv-mpris plugin is not installed"_s;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(u"mpv"_s,
        QStringList { u"--no-config"_s, u"--script="_s + plugin, u"--ao=null"_s, u"--no-terminal"_s, u"--idle=yes"_s }
            + options + files);
    if (!m_process.waitForStarted(5000))
        return u"mpv did not start: "_s + m_process.errorString();
    if (!waitUntil([this] { return m_bus.interface()->isServiceRegistered(BusName).value(); }, 5000))
        return u"mpv did not appear on the bus"_s;
    if (!waitUntil([this] { return playbackStatus() == u"Playing" && position().value_or(0) > 0; }, 5000))
        return u"mpv does not play"_s;
    return {};
}

void Mpv::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

std::optional<QVariant> Mpv::property(const QString &name) const
{
    QDBusMessage get
        = QDBusMessage::createMethodCall(BusName, ObjectPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << PlayerInterface << name;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<double> Mpv::position() const
{
    const auto value = property(u"Position"_s);
    bool ok = false;
    const double micros = value ? value->toDouble(&ok) : 0;
    if (!ok)
        return std::nullopt;
    return micros / 1e6;
}

QString Mpv::playbackStatus() const
{
    const auto value = property(u"PlaybackStatus"_s);
    return value ? value->toString() : QString();
}

} // namespace vell::e2e
