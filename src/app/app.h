// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"

#include <QString>

namespace vell::app {

// Starts the program: one instance per user, both windows, the set-up routine, the event loop.
// After an update, `restartInto` receives the executable to start once everything has shut down.
int run(int argc, char **argv, const Deployment &deployment, QString *restartInto = nullptr);

} // namespace vell::app
