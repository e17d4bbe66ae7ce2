// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vell::backend::applescript {

struct ScriptResult {
    bool ok = false;
    QString text; // standard output on success, else standard error or the start failure
};

// Runs AppleScript through osascript, one "-e" argument per line. The program is injectable so
// tests can run a fake.
class ScriptRunner
{
public:
    static QString defaultProgram();

    explicit ScriptRunner(QString program = defaultProgram());

    // Blocking; waits for the process to exit.
    ScriptResult run(const QStringList &lines) const;
    const QString &program() const { return m_program; }

private:
    QString m_program;
};

} // namespace vell::backend::applescript
