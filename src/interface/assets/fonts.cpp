// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/assets/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResource>
#include <QSet>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcVellFonts, "vell.fonts")

namespace vell {

namespace {

const QString geist = u"Geist"_s;
const QString geistMono = u"Geist Mono"_s;
const QString bricolage = u"Bricolage Grotesque"_s;
const QString zen = u"Zen Kaku Gothic New"_s;
// The 500 file has no typographic family name, so it is a family of its own.
const QString zenMedium = u"Zen Kaku Gothic New Medium"_s;

const QString notoTc = u"Noto Sans CJK TC"_s;
const QString notoJp = u"Noto Sans CJK JP"_s;
const QString notoMonoTc = u"Noto Sans Mono CJK TC"_s;

QList<BundledFont> makeBundledFonts()
{
    struct Face {
        const char16_t *file;
        int weight;
    };
    // Geist's "UltraLight" is 200 and its "UltraBlack" is 800.
    static constexpr Face geistFaces[] = {
        { u"Thin", QFont::Thin },
        { u"UltraLight", QFont::ExtraLight },
        { u"Light", QFont::Light },
        { u"Regular", QFont::Normal },
        { u"Medium", QFont::Medium },
        { u"SemiBold", QFont::DemiBold },
        { u"Bold", QFont::Bold },
        { u"UltraBlack", QFont::ExtraBold },
        { u"Black", QFont::Black },
    };
    // The ExtraLight file declares weight 250; a request for 200 still picks it.
    static constexpr Face bricolageFaces[] = {
        { u"200ExtraLight", 250 },
        { u"300Light", QFont::Light },
        { u"400Regular", QFont::Normal },
        { u"500Medium", QFont::Medium },
        { u"600SemiBold", QFont::DemiBold },
        { u"700Bold", QFont::Bold },
        { u"800ExtraBold", QFont::ExtraBold },
    };

    QList<BundledFont> fonts;
    for (const Face &f : geistFaces) {
        const QString name = QString::fromUtf16(f.file);
        fonts.append({ u":/vell/fonts/geist/Geist-"_s + name + u".ttf"_s, geist, f.weight });
    }
    for (const Face &f : geistFaces) {
        const QString name = QString::fromUtf16(f.file);
        fonts.append({ u":/vell/fonts/geist-mono/GeistMono-"_s + name + u".ttf"_s, geistMono, f.weight });
    }
    for (const Face &f : bricolageFaces) {
        const QString name = QString::fromUtf16(f.file);
        fonts.append(
            { u":/vell/fonts/bricolage-grotesque/BricolageGrotesque_"_s + name + u".ttf"_s, bricolage, f.weight });
    }
    fonts.append({ u":/vell/fonts/zen-kaku-gothic-new/zen-kaku-gothic-new-japanese-500-normal.ttf"_s, zenMedium,
        QFont::Medium });
    fonts.append(
        { u":/vell/fonts/zen-kaku-gothic-new/zen-kaku-gothic-new-japanese-700-normal.ttf"_s, zen, QFont::Bold });
    return fonts;
}

// Whether the tag (with "-" or "_" between its parts) begins with the subtags of `prefix`.
bool tagStartsWith(QString tag, QStringView prefix)
{
    tag.replace(u'_', u'-');
    if (!tag.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    return tag.size() == prefix.size() || tag.at(prefix.size()) == u'-';
}

// Qt 6.4 keeps one fallback list per primary face in its engine cache, and the cache key ignores the
// families after the first: the first language to ask for Geist at a size would give every later one
// its CJK forms. Strategy bits that change nothing for scalable fonts keep one entry per CJK fallback.
QFont::StyleStrategy cacheKeyFor(const QString &cjkFallback)
{
    if (cjkFallback == u"Noto Sans CJK SC")
        return QFont::PreferMatch;
    if (cjkFallback == u"Noto Sans CJK JP")
        return QFont::PreferQuality;
    if (cjkFallback == u"Noto Sans CJK KR")
        return QFont::StyleStrategy(QFont::PreferMatch | QFont::PreferQuality);
    return QFont::PreferDefault;
}

bool isGenericFamily(const QString &family)
{
    static const QStringList generic = {
        u"sans-serif"_s,
        u"serif"_s,
        u"monospace"_s,
        u"cursive"_s,
        u"fantasy"_s,
        u"system-ui"_s,
        u"ui-sans-serif"_s,
        u"-apple-system"_s,
        u"BlinkMacSystemFont"_s,
        u"system UI font"_s,
    };
    return generic.contains(family, Qt::CaseInsensitive);
}

// A bundled font straight from the program's read-only data: registering it by path would copy it
// onto the heap, and reading it would touch every page of the stored copy too.
int addBundledFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

} // namespace

const QList<BundledFont> &bundledFonts()
{
    static const QList<BundledFont> fonts = makeBundledFonts();
    return fonts;
}

void registerFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    for (const BundledFont &font : bundledFonts()) {
        const int id = addBundledFont(font.path);
        if (id < 0) {
            qCWarning(lcVellFonts) << "could not load" << font.path;
            continue;
        }
        const QStringList registered = QFontDatabase::applicationFontFamilies(id);
        if (!registered.contains(font.family))
            qCWarning(lcVellFonts) << font.path << "registered as" << registered << "instead of" << font.family;
    }

    // A name the interface asks for resolves to the bundled family; what that lacks comes from Noto CJK.
    QFont::insertSubstitutions(families::interface.toString(), { geist, notoTc });
    QFont::insertSubstitutions(families::mono.toString(), { geistMono, notoMonoTc });
    QFont::insertSubstitutions(families::display.toString(), { bricolage, notoTc });
    QFont::insertSubstitution(geist, notoTc);
    QFont::insertSubstitution(geistMono, notoMonoTc);
    QFont::insertSubstitution(bricolage, notoTc);
    QFont::insertSubstitution(zen, notoJp);
    QFont::insertSubstitution(zenMedium, notoJp);
}

QString familyFor(const QString &requestedFamily, int weight)
{
    if (requestedFamily.compare(families::interface, Qt::CaseInsensitive) == 0)
        return geist;
    if (requestedFamily.compare(families::mono, Qt::CaseInsensitive) == 0)
        return geistMono;
    if (requestedFamily.compare(families::display, Qt::CaseInsensitive) == 0)
        return bricolage;
    if (requestedFamily.compare(families::japanese, Qt::CaseInsensitive) == 0)
        return weight >= QFont::DemiBold ? zen : zenMedium; // only 500 and 700 are carried
    return requestedFamily;
}

QString cjkFallbackFor(const QString &languageTag)
{
    if (tagStartsWith(languageTag, u"ja"))
        return notoJp;
    if (tagStartsWith(languageTag, u"ko"))
        return u"Noto Sans CJK KR"_s;
    for (const QStringView simplified : { u"zh-Hans", u"zh-CN", u"zh-SG", u"zh-MY" }) {
        if (tagStartsWith(languageTag, simplified))
            return u"Noto Sans CJK SC"_s;
    }
    return notoTc;
}

QStringList resolveFamilies(const QStringList &requested, int weight, const QString &languageTag)
{
    QStringList result;
    auto add = [&result](const QString &family) {
        if (!family.isEmpty() && !result.contains(family, Qt::CaseInsensitive) && QFontDatabase::hasFamily(family))
            result.append(family);
    };
    for (const QString &name : requested) {
        const QString family = name.trimmed();
        if (isGenericFamily(family))
            continue;
        static const QStringList notoRegions = { u"JP"_s, u"TC"_s, u"SC"_s, u"KR"_s, u"HK"_s };
        if (family.startsWith(u"Noto Sans "_s, Qt::CaseInsensitive)
            && notoRegions.contains(family.mid(10), Qt::CaseInsensitive)) {
            add(u"Noto Sans CJK "_s + family.mid(10).toUpper());
            continue;
        }
        add(familyFor(family, weight));
    }
    add(cjkFallbackFor(languageTag));
    return result;
}

QString languageFamily(const QStringList &requested, const QString &languageTag, int weight)
{
    static QSet<QString> made;
    const QString alias = u"%1 [%2 %3]"_s.arg(requested.value(0), languageTag).arg(weight);
    if (!made.contains(alias)) {
        made.insert(alias);
        QFont::insertSubstitutions(alias, resolveFamilies(requested, weight, languageTag));
    }
    return alias;
}

QString interfaceFamily(const QStringList &requested, const QString &languageTag, int weight)
{
    // Qt 6.4 caches a face's fallback list under the face it resolved to, whatever name asked for
    // it: Geist keeps the CJK forms of the first language that used it. When the interface language
    // asks for other forms, the caches are dropped (adding and removing a font is the public way).
    static QString current;
    const QString cjk = cjkFallbackFor(languageTag);
    if (!current.isEmpty() && current != cjk) {
        QFile file(u":/vell/fonts/geist/Geist-Thin.ttf"_s);
        if (file.open(QIODevice::ReadOnly)) {
            const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
            if (id >= 0)
                QFontDatabase::removeApplicationFont(id);
        }
    }
    current = cjk;
    return languageFamily(requested, languageTag, weight);
}

QStringList lyricFamilies(const QString &songLanguage)
{
    const QString system = QGuiApplication::font().family();
    if (songLanguage == u"ja")
        return { zen, u"Hiragino Sans"_s, u"Yu Gothic"_s, u"Noto Sans JP"_s };
    if (songLanguage == u"zh-Hant")
        return { u"PingFang TC"_s, u"Noto Sans TC"_s, u"Microsoft JhengHei"_s };
    if (songLanguage == u"zh-Hans")
        return { u"PingFang SC"_s, u"Noto Sans SC"_s, u"Microsoft YaHei"_s };
    if (songLanguage == u"ko")
        return { u"Apple SD Gothic Neo"_s, u"Malgun Gothic"_s, u"Noto Sans KR"_s };
    if (songLanguage == u"th")
        return { u"Thonburi"_s, u"Leelawadee UI"_s, u"Noto Sans Thai"_s, system };
    if (songLanguage == u"vi" || songLanguage == u"ru")
        return { system, u"Segoe UI"_s };
    return { families::interface.toString(), system };
}

QFont fontFor(const QString &requestedFamily, int pixelSize, int weight, const QString &languageTag)
{
    QFont font;
    font.setFamilies(resolveFamilies({ requestedFamily }, weight, languageTag));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setStyleStrategy(cacheKeyFor(cjkFallbackFor(languageTag)));
    return font;
}

QFont uiFont(int pixelSize, int weight, const QString &languageTag)
{
    return fontFor(families::interface.toString(), pixelSize, weight, languageTag);
}

} // namespace vell
