// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// The built-in demo song. Its lyrics never come from the network.
namespace vell::demosong {

inline constexpr QStringView title = u"焼きたての朝";
inline constexpr QStringView artist = u"ミルクパン楽団";
inline constexpr QStringView album = u"Mabble Vell 示範";
inline constexpr double duration = 50; // seconds
inline constexpr QStringView trackId = u"demo";
inline constexpr QStringView source = u"demo";

} // namespace vell::demosong

namespace vell {

// The demo song's LRC text: title and artist tags, eight lines, and a blank line at 48 s that
// ends the last sung line.
QString demoSongLrc();

} // namespace vell
