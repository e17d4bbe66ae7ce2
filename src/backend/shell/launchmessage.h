// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

namespace vell::backend {

// What a second launch tells the running instance over the local socket: one line,
// {"urls": [...]} and a line feed, within the bound on launch messages.

// The line for `urls`; nullopt when it would exceed the bound.
std::optional<QByteArray> launchMessage(const QStringList &urls);
// The URLs of a received line (its line feed optional); nullopt for anything but a launch
// message within the bound whose URLs are all texts.
std::optional<QStringList> parseLaunchMessage(QByteArrayView line);

} // namespace vell::backend
