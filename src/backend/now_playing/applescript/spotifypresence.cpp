// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/applescript/spotifypresence.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace vell::backend::applescript {

using namespace Qt::StringLiterals;

SpotifyPresence SpotifyPresence::system()
{
    SpotifyPresence p;
    p.spotlight = []() -> std::optional<QByteArray> {
        QProcess mdfind;
        mdfind.setStandardInputFile(QProcess::nullDevice());
        mdfind.start(u"/usr/bin/mdfind"_s, { u"kMDItemCFBundleIdentifier == 'com.spotify.client'"_s });
        if (!mdfind.waitForStarted(-1))
            return std::nullopt;
        mdfind.waitForFinished(-1);
        return mdfind.readAllStandardOutput(); // the exit status says nothing useful here
    };
    p.exists = [](const QString &path) { return QFileInfo::exists(path); };
    p.home = []() -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet("HOME"))
            return std::nullopt;
        const QByteArray raw = qgetenv("HOME");
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(raw);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    };
    return p;
}

bool SpotifyPresence::decide() const
{
    if (spotlight) {
        const std::optional<QByteArray> found = spotlight();
        if (found && !found->isEmpty())
            return true;
    }
    if (exists && exists(u"/Applications/Spotify.app"_s))
        return true;
    const std::optional<QString> dir = home ? home() : std::nullopt;
    if (!dir || !exists)
        return false;
    const QString relative = u"Applications/Spotify.app"_s;
    const bool joined = dir->isEmpty() || dir->endsWith(u'/');
    const QString path = joined ? QString(*dir + relative) : QString(*dir + u'/' + relative);
    return exists(path);
}

} // namespace vell::backend::applescript
