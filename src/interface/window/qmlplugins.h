// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every QML module of the interface is a static plugin; an executable that shows a window
// includes this once so the linker keeps them.
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Vell_RootPlugin)
Q_IMPORT_QML_PLUGIN(Vell_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Vell_LearnStorePlugin)
Q_IMPORT_QML_PLUGIN(Vell_LearnTipsPlugin)
Q_IMPORT_QML_PLUGIN(Vell_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Vell_LyricViewPlugin)
Q_IMPORT_QML_PLUGIN(Vell_MainPlugin)
Q_IMPORT_QML_PLUGIN(Vell_OverlayPlugin)
Q_IMPORT_QML_PLUGIN(Vell_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Vell_WindowPlugin)
