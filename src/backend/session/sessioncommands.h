// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/session/deviceinfo.h"

namespace vell::backend {

class CommandTable;
class SessionKeychain;

// session_load, session_save, session_clear and device_info. The session commands wait for the
// credential store without blocking the event loop; `keychain` must outlive the table.
void registerSessionCommands(CommandTable &table, const SessionKeychain &keychain, DeviceNameSource source = {});

} // namespace vell::backend
