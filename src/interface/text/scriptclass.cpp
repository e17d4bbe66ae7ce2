// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/text/scriptclass.h"

#include <bitset>

namespace vell {

namespace {

// Every member lies in the CJK Unified Ideographs block, so a bitmap over it answers in constant
// time without hashing.
constexpr char32_t blockFirst = 0x4E00;
constexpr char32_t blockLast = 0x9FFF;

struct HanSets {
    std::bitset<blockLast - blockFirst + 1> simplified;
    std::bitset<blockLast - blockFirst + 1> traditional;

    HanSets()
    {
        for (QChar c : simplifiedOnlyChars())
            simplified.set(c.unicode() - blockFirst);
        for (QChar c : traditionalOnlyChars())
            traditional.set(c.unicode() - blockFirst);
    }
};

const HanSets &hanSets()
{
    static const HanSets sets;
    return sets;
}

} // namespace

bool isSimplifiedOnly(char32_t c) noexcept
{
    return c >= blockFirst && c <= blockLast && hanSets().simplified.test(c - blockFirst);
}

bool isTraditionalOnly(char32_t c) noexcept
{
    return c >= blockFirst && c <= blockLast && hanSets().traditional.test(c - blockFirst);
}

} // namespace vell
