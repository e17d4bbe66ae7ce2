// SPDX-License-Identifier: GPL-3.0-or-later
// The translation unit that the shared precompiled header is made for (cmake/Vell.cmake).
