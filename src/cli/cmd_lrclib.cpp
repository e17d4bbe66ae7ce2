// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"
#include "core/deployment.h"
#include "interface/bridge/previewbridge.h"
#include "interface/lyrics/lrclib.h"

#include <QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;

// The lyrics lookup as the lyrics store runs it; --api-root points it at another server, which
// becomes the only LRCLIB origin the HTTP client may reach.
VELL_CLI_COMMAND("lrclib", "lrclib TITLE ARTIST [ALBUM DURATION] [--api-root URL]")
{
    QStringList words;
    QString apiRoot;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--api-root") {
            if (i + 1 >= args.size())
                return vell::cli::usage("lrclib");
            apiRoot = args[++i];
        } else if (args[i].startsWith(u"--api-root=")) {
            apiRoot = args[i].mid(11);
        } else {
            words << args[i];
        }
    }
    if (words.size() != 2 && words.size() != 4)
        return vell::cli::usage("lrclib");

    vell::SongQuery song { words[0], words[1], {}, 0 };
    if (words.size() == 4) {
        bool ok = false;
        song.album = words[2];
        song.duration = words[3].toDouble(&ok);
        if (!ok || !std::isfinite(song.duration) || song.duration < 0)
            return vell::cli::usage("lrclib");
    }

    vell::Deployment deployment = vell::Deployment::production();
    if (!apiRoot.isEmpty()) {
        const QUrl root(apiRoot, QUrl::StrictMode);
        if (!root.isValid() || (root.scheme() != u"http" && root.scheme() != u"https") || root.host().isEmpty())
            return vell::cli::fail(u"not an http(s) URL: %1"_s.arg(apiRoot), 2);
        deployment.lrclibRoot = root;
    }
    vell::PreviewBridge bridge(deployment);
    const vell::LrclibClient client(&bridge, deployment);
    const vell::LrclibResult result = QCoro::waitFor(client.findLyrics(song));
    if (!result)
        return vell::cli::fail(result.error);
    vell::cli::printJson(result.doc.toJson());
    return 0;
}
