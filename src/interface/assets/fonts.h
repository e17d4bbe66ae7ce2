// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

namespace vell {

// Family names as the interface asks for them. They are not the names the bundled files register
// under; familyFor() and the substitutions that registerFonts() installs bridge the two.
namespace families {
inline constexpr QStringView interface = u"Geist Variable";
inline constexpr QStringView mono = u"Geist Mono Variable";
inline constexpr QStringView display = u"Bricolage Grotesque Variable";
inline constexpr QStringView japanese = u"Zen Kaku Gothic New";
} // namespace families

// One font file carried in the resources and the face it registers as.
struct BundledFont {
    QString path; // resource path, ":/vell/fonts/…"
    QString family; // family name in the font database
    int weight; // QFont::Weight
};

const QList<BundledFont> &bundledFonts();

// Adds every bundled font to the application font database and installs the substitutions that let a
// plain QFont (or a QML font.family) name the families of `families`. Needs a QGuiApplication; only the
// first call does anything.
void registerFonts();

// The registered family that draws `requestedFamily` at `weight`. Names it does not know come back
// unchanged.
QString familyFor(const QString &requestedFamily, int weight = QFont::Normal);

// The Noto Sans CJK family that fills in CJK glyphs for a document language tag ("ja", "zh-Hans",
// "zh-CN", "ko-KR"…): Japanese, Korean and Simplified Chinese get their own forms, everything else the
// Traditional Chinese ones.
QString cjkFallbackFor(const QString &languageTag);

// A family list as the interface writes it (e.g. "Zen Kaku Gothic New", "Hiragino Sans", "Noto Sans JP",
// sans-serif) turned into families this machine has, in order: requested names mapped by familyFor(),
// "Noto Sans JP/TC/SC/KR" mapped to their Noto Sans CJK forms, generic names and families that are not
// installed dropped, and the CJK fallback of `languageTag` last.
QStringList resolveFamilies(const QStringList &requested, int weight, const QString &languageTag = {});

// A font for `requestedFamily` at a pixel size and weight, with the CJK fallback of the document language.
QFont fontFor(
    const QString &requestedFamily, int pixelSize, int weight = QFont::Normal, const QString &languageTag = {});

// A family name for QML's font.family that draws `requested` (a list as the interface writes it) with the
// CJK forms of `languageTag`: an alias, made on first use, whose substitutions are resolveFamilies() of the
// list. Each language gets its own alias, so the font engines Qt caches per first family never mix forms.
QString languageFamily(const QStringList &requested, const QString &languageTag, int weight = QFont::Normal);

// languageFamily() for the interface language: when that asks for other CJK forms than before, the font
// caches are dropped first, so faces the interface shares (Geist, Bricolage) take the new forms.
QString interfaceFamily(const QStringList &requested, const QString &languageTag, int weight = QFont::Normal);

// The lyric typeface of a song language ("ja", "zh-Hant", "ko", "en"…), first choice first.
QStringList lyricFamilies(const QString &songLanguage);

// The interface typeface.
QFont uiFont(int pixelSize, int weight = QFont::Normal, const QString &languageTag = {});

} // namespace vell
