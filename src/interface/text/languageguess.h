// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace vell {

// The lyric language of a text, one of "ja", "ko", "zh-Hans", "zh-Hant", "th", "ru", "vi", "en",
// "es", "fr", "de", "it", "pt", "id". Decided by script counts first, then by Latin word lists.
QString guessLanguage(QStringView text);

// A credit line of a lyrics file ("作詞：…", "Music: …"): a credit label, then ":" or "：".
// Such lines say nothing about the language that is sung.
bool isCreditLine(QStringView line);

// "vi" on any Vietnamese letter, else the best-scoring of en, es, fr, de, it, pt, id by frequent
// words and accent marks; "en" when nothing scores.
QString guessLatinLanguage(QStringView text);

} // namespace vell
