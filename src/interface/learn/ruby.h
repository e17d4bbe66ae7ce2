// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace vell {

// A piece of a token's text with the reading drawn above it; `ruby` is empty when it has none.
struct RubyPart {
    QString text;
    QString ruby {};
    bool operator==(const RubyPart &) const = default;
};

// Katakana U+30A1..U+30F6 to the hiragana 0x60 below; everything else, the prolonged sound mark
// included, as it is.
QString toHiragana(QStringView text);

// Places a reading over a written word: kana that the word and the reading share at either end
// stay outside the ruby, everything between (kana between Han characters included) carries the
// rest of the reading. A word without Han characters, or with no reading, is one plain part.
QList<RubyPart> alignReading(QStringView word, QStringView reading);

// The parts of a token's text: by its reading when it has one, else by the reading its dictionary
// form gives the shared stem (an inflected verb), else the plain text.
QList<RubyPart> tokenRubyParts(QStringView text, QStringView r, QStringView lm = {}, QStringView lr = {});

} // namespace vell

Q_DECLARE_TYPEINFO(vell::RubyPart, Q_RELOCATABLE_TYPE);
