// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

// The platform's own look, which a lyric theme replaces in the application palette while the
// main frame is shown: screens outside the frame (sign-in) and the frame's way back read it here.
namespace vell::systemlook {

// Keeps the application palette as the platform's, unless one is kept already. Called before the
// first theme replaces it.
void keep();

// The platform's palette: the one kept, or the application's while none is.
QPalette palette();

// The platform's light or dark: its colour scheme where the toolkit reports one, else the
// lightness of its palette's window colour.
bool dark();

} // namespace vell::systemlook
