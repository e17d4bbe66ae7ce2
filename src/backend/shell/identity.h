// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell::backend {

// The application's identity, fixed at build time (also used by the updater and the keychain).
struct Identity {
    static QString productName(); // "Mabble Vell"
    static QString version(); // "0.2.4"
    static QString bundleIdentifier(); // "com.orrinmabble.vell"
};

// Sets the application's name, version, organisation and desktop file name on the running app.
void applyIdentity();

} // namespace vell::backend
