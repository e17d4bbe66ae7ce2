// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QStringView>

// Character classes by the Unicode Script property (QChar::script, not Script_Extensions).
namespace vell {

inline constexpr char32_t prolongedSoundMark = 0x30FC; // "ー": Script=Common, yet read as kana

inline bool isHan(char32_t c) noexcept
{
    return QChar::script(c) == QChar::Script_Han;
}

// Hiragana or Katakana, without the prolonged sound mark.
inline bool isStrictKana(char32_t c) noexcept
{
    const QChar::Script s = QChar::script(c);
    return s == QChar::Script_Hiragana || s == QChar::Script_Katakana;
}

inline bool isKana(char32_t c) noexcept
{
    return c == prolongedSoundMark || isStrictKana(c);
}

inline bool isHangul(char32_t c) noexcept
{
    return QChar::script(c) == QChar::Script_Hangul;
}

inline bool isThai(char32_t c) noexcept
{
    return QChar::script(c) == QChar::Script_Thai;
}

inline bool isCyrillic(char32_t c) noexcept
{
    return QChar::script(c) == QChar::Script_Cyrillic;
}

// Han characters used only in simplified (resp. traditional) Chinese writing.
bool isSimplifiedOnly(char32_t c) noexcept;
bool isTraditionalOnly(char32_t c) noexcept;

// The members of the two sets, in their listed order.
QStringView simplifiedOnlyChars();
QStringView traditionalOnlyChars();

} // namespace vell
