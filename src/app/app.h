// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"

namespace vell::app {

// Starts the program: one instance per user, both windows, the set-up routine, the event loop.
int run(int argc, char **argv, const Deployment &deployment);

} // namespace vell::app
