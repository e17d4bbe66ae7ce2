// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QStringList>

namespace vell::fakes {

// What the member service's analysis might answer for `lines`: each line cut into tokens by
// script runs (blanks, symbols, Han, hiragana, katakana, Hangul, other letters), with readings,
// parts of speech and meanings from a small word list that covers the Japanese song of the demo's
// lyrics service, particles marked, one phrase per line where a word meets a particle, grammar
// marks on the te-forms, and a Hepburn romanisation of Japanese lines read in full. Meanings are
// in English whatever `gloss` asks; the record names `gloss` as asked.
Json sketchAnalysis(const QString &lang, const QString &gloss, const QStringList &lines);

} // namespace vell::fakes
