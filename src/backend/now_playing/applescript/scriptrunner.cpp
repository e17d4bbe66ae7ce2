// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/now_playing/applescript/scriptrunner.h"

#include <QProcess>

namespace vell::backend::applescript {

using namespace Qt::StringLiterals;

QString ScriptRunner::defaultProgram()
{
    return u"/usr/bin/osascript"_s;
}

ScriptRunner::ScriptRunner(QString program)
    : m_program(std::move(program))
{ }

ScriptResult ScriptRunner::run(const QStringList &lines) const
{
    QStringList arguments;
    arguments.reserve(lines.size() * 2);
    for (const QString &line : lines)
        arguments << u"-e"_s << line;

    QProcess process;
    process.setProgram(m_program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return { false, process.errorString() };
    process.waitForFinished(-1);
    // fromUtf8 replaces invalid sequences with U+FFFD.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return { false, QString::fromUtf8(process.readAllStandardError()) };
    return { true, QString::fromUtf8(process.readAllStandardOutput()) };
}

} // namespace vell::backend::applescript
