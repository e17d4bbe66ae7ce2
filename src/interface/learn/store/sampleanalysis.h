// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/learn/analysis.h"

#include <QString>
#include <QStringView>

#include <optional>

// The demo song's own analysis, in Japanese with Traditional Chinese meanings: the demo shows the
// learning features without the service and without signing in.
namespace vell {

const Analysis &sampleAnalysis();

// The analysis key of the demo song's lines with language "ja" and gloss "zh-TW".
const QString &sampleAnalysisKey();

// The sample when `key` is its key; a check that gets it needs no request.
std::optional<Analysis> sampleAnalysisFor(QStringView key);

} // namespace vell
