// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

namespace vell::update {

// The running program's executable can be replaced by this user: the file and its folder are
// writable with the process's own rights.
bool replaceable(const QString &executable);

// Replaces `executable` with `bytes` atomically: writes a new file beside it with the same mode,
// flushes it to disk, renames it over the old one and flushes the folder. On failure nothing is
// replaced and the text says why; empty on success.
QString replaceExecutable(const QString &executable, QByteArrayView bytes);

// Starts `executable` in place of this process (same process id); returns only on failure,
// with the reason.
QString restartInto(const QString &executable);

} // namespace vell::update
