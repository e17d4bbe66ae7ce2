// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vell::test {

// Audio files with lyrics in their tags, made by real tools (ffmpeg, metaflac, mutagen) with
// tests/interface/lyrics/fixtures/make_tagged.py into `dir`.
struct TaggedFiles {
    enum class Outcome { Made, ToolMissing, Failed };
    Outcome outcome = Outcome::Failed;
    QString message;
};

inline TaggedFiles makeTaggedFiles(const QString &script, const QString &dir)
{
    // Debian's python3 carries mutagen; one first on PATH (a user's own) may not.
    const QString interpreters[]
        = { QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3")) };
    for (const QString &python : interpreters) {
        if (python.isEmpty() || !QFileInfo(python).isExecutable())
            continue;
        QProcess process;
        process.start(python, { script, dir });
        if (!process.waitForFinished(120000))
            return { TaggedFiles::Outcome::Failed, QStringLiteral("the generator did not finish") };
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return { TaggedFiles::Outcome::Made, {} };
        if (process.exitCode() != 77)
            return { TaggedFiles::Outcome::Failed, QString::fromUtf8(process.readAllStandardError()) };
    }
    return { TaggedFiles::Outcome::ToolMissing, QStringLiteral("needs ffmpeg, metaflac and python3 with mutagen") };
}

} // namespace vell::test
