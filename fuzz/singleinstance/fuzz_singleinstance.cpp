// SPDX-License-Identifier: GPL-3.0-or-later
// A launch message as the running instance receives it: any bytes, one line or many. What it
// accepts must be a message a launch could have sent, and read back the same.
#include "backend/shell/launchmessage.h"
#include "require.h"

#include <cstdint>

using namespace vell::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> urls = parseLaunchMessage(line);
    if (!urls)
        return 0;
    require(size <= 64u << 10, "nothing past the bound is accepted");
    const std::optional<QByteArray> again = launchMessage(*urls);
    require(again.has_value(), "what was accepted can be sent");
    const std::optional<QStringList> back = parseLaunchMessage(*again);
    require(back && *back == *urls, "a sent message reads back the same");
    return 0;
}
