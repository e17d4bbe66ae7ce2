// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vell {

// Imports larger than this are refused: no real lyrics file comes near it, and the imports map is
// written whole on every change.
inline constexpr qsizetype lrcImportLimit = 1 << 20;

struct DecodedLrc {
    QString text;
    QString encoding; // the name it was read with, e.g. "UTF-8", "UTF-16LE", "GB18030"
};

// The text of a lyrics file of unknown encoding: UTF-8 (with or without its mark), UTF-16 (with a
// mark, or told by its zero bytes), else the legacy encoding that the charset detector names with
// enough confidence and that decodes cleanly. nullopt when none fits.
std::optional<DecodedLrc> decodeLrcBytes(QByteArrayView bytes);

} // namespace vell
