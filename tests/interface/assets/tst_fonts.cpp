// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/assets/artwork.h"
#include "interface/assets/fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;

class TestFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bundledFontRegisters_data();
    void bundledFontRegisters();
    void resourcesHoldOnlyListedFonts();
    void familyFor_data();
    void familyFor();
    void requestedFamilyResolves_data();
    void requestedFamilyResolves();
    void weightsSelectDistinctFaces_data();
    void weightsSelectDistinctFaces();
    void cjkFallbackFollowsLanguage_data();
    void cjkFallbackFollowsLanguage();
    void resolveFamilies_data();
    void resolveFamilies();
    void languageFamilyDrawsTheLanguagesForms_data();
    void languageFamilyDrawsTheLanguagesForms();
    void imagesLoad_data();
    void imagesLoad();
    void trayImageIsDarkOnTransparent();
};

namespace {

// Family of the font that actually draws the first glyph of `text`, fallbacks included.
QString drawingFamily(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

} // namespace

void TestFonts::initTestCase()
{
    vell::registerFonts();
    vell::registerFonts(); // a second call must not register everything twice
}

void TestFonts::bundledFontRegisters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    for (const vell::BundledFont &font : vell::bundledFonts())
        QTest::addRow("%s", qPrintable(font.path.section(u'/', -1))) << font.path << font.family << font.weight;
}

void TestFonts::bundledFontRegisters()
{
    QFETCH(QString, path);
    QFETCH(QString, family);
    QFETCH(int, weight);

    QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family));
    int faces = 0;
    for (const QString &style : QFontDatabase::styles(family)) {
        if (QFontDatabase::weight(family, style) == weight)
            ++faces;
    }
    QCOMPARE(faces, 1);
}

void TestFonts::resourcesHoldOnlyListedFonts()
{
    QSet<QString> listed;
    for (const vell::BundledFont &font : vell::bundledFonts())
        listed.insert(font.path);
    QSet<QString> carried;
    QDirIterator it(u":/vell/fonts"_s, { u"*.ttf"_s, u"*.otf"_s, u"*.woff"_s, u"*.woff2"_s }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        carried.insert(it.next());
    QCOMPARE(carried, listed);
}

void TestFonts::familyFor_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("family");
    QTest::addRow("interface") << u"Geist Variable"_s << 400 << u"Geist"_s;
    QTest::addRow("interface, other case") << u"geist variable"_s << 700 << u"Geist"_s;
    QTest::addRow("mono") << u"Geist Mono Variable"_s << 400 << u"Geist Mono"_s;
    QTest::addRow("display") << u"Bricolage Grotesque Variable"_s << 800 << u"Bricolage Grotesque"_s;
    QTest::addRow("japanese 400 uses the medium file")
        << u"Zen Kaku Gothic New"_s << 400 << u"Zen Kaku Gothic New Medium"_s;
    QTest::addRow("japanese 500") << u"Zen Kaku Gothic New"_s << 500 << u"Zen Kaku Gothic New Medium"_s;
    QTest::addRow("japanese 600 uses bold") << u"Zen Kaku Gothic New"_s << 600 << u"Zen Kaku Gothic New"_s;
    QTest::addRow("japanese 700") << u"Zen Kaku Gothic New"_s << 700 << u"Zen Kaku Gothic New"_s;
    QTest::addRow("unknown passes through") << u"Hiragino Sans"_s << 700 << u"Hiragino Sans"_s;
}

void TestFonts::familyFor()
{
    QFETCH(QString, requested);
    QFETCH(int, weight);
    QFETCH(QString, family);
    QCOMPARE(vell::familyFor(requested, weight), family);
}

void TestFonts::requestedFamilyResolves_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("plainQFont"); // also reachable by naming it in a plain QFont (as QML does)
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("style");
    QTest::addRow("interface 100") << u"Geist Variable"_s << 100 << true << u"Geist"_s << u"Thin"_s;
    QTest::addRow("interface 300") << u"Geist Variable"_s << 300 << true << u"Geist"_s << u"Light"_s;
    QTest::addRow("interface 500") << u"Geist Variable"_s << 500 << true << u"Geist"_s << u"Medium"_s;
    QTest::addRow("interface 700") << u"Geist Variable"_s << 700 << true << u"Geist"_s << u"Bold"_s;
    QTest::addRow("interface 900") << u"Geist Variable"_s << 900 << true << u"Geist"_s << u"Black"_s;
    QTest::addRow("mono 400") << u"Geist Mono Variable"_s << 400 << true << u"Geist Mono"_s << u"Regular"_s;
    QTest::addRow("mono 800") << u"Geist Mono Variable"_s << 800 << true << u"Geist Mono"_s << u"ExtraBold"_s;
    QTest::addRow("display 200") << u"Bricolage Grotesque Variable"_s << 200 << true << u"Bricolage Grotesque"_s
                                 << u"ExtraLight"_s;
    QTest::addRow("display 800") << u"Bricolage Grotesque Variable"_s << 800 << true << u"Bricolage Grotesque"_s
                                 << u"ExtraBold"_s;
    QTest::addRow("japanese 500") << u"Zen Kaku Gothic New"_s << 500 << false << u"Zen Kaku Gothic New Medium"_s
                                  << u"Regular"_s;
    QTest::addRow("japanese 700") << u"Zen Kaku Gothic New"_s << 700 << true << u"Zen Kaku Gothic New"_s << u"Bold"_s;
}

void TestFonts::requestedFamilyResolves()
{
    QFETCH(QString, requested);
    QFETCH(int, weight);
    QFETCH(bool, plainQFont);
    QFETCH(QString, family);
    QFETCH(QString, style);

    const QFontInfo mapped(vell::fontFor(requested, 20, weight));
    QCOMPARE(mapped.family(), family);
    QCOMPARE(mapped.styleName(), style);

    if (plainQFont) {
        QFont plain(requested);
        plain.setPixelSize(20);
        plain.setWeight(QFont::Weight(weight));
        const QFontInfo info(plain);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.styleName(), style);
    }
}

void TestFonts::weightsSelectDistinctFaces_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("light");
    QTest::addColumn<int>("heavy");
    QTest::addRow("interface") << u"Geist Variable"_s << 300 << 700;
    QTest::addRow("display") << u"Bricolage Grotesque Variable"_s << 200 << 800;
    QTest::addRow("japanese") << u"Zen Kaku Gothic New"_s << 500 << 700;
}

void TestFonts::weightsSelectDistinctFaces()
{
    QFETCH(QString, requested);
    QFETCH(int, light);
    QFETCH(int, heavy);

    // A faux bold keeps the advances of the regular face; a real heavier face does not.
    const QString text = u"Sing along, 歌おう"_s;
    const QFont lightFont = vell::fontFor(requested, 40, light, u"ja"_s);
    const QFont heavyFont = vell::fontFor(requested, 40, heavy, u"ja"_s);
    QVERIFY(QFontInfo(lightFont).styleName() != QFontInfo(heavyFont).styleName());
    QVERIFY(QFontMetricsF(lightFont).horizontalAdvance(text) != QFontMetricsF(heavyFont).horizontalAdvance(text));
    QCOMPARE(QRawFont::fromFont(lightFont).weight(), light);
    QCOMPARE(QRawFont::fromFont(heavyFont).weight(), heavy);
}

void TestFonts::cjkFallbackFollowsLanguage_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("family");
    QTest::addRow("ja") << u"ja"_s << u"Noto Sans CJK JP"_s;
    QTest::addRow("ko-KR") << u"ko-KR"_s << u"Noto Sans CJK KR"_s;
    QTest::addRow("zh-Hans") << u"zh-Hans"_s << u"Noto Sans CJK SC"_s;
    QTest::addRow("zh_CN") << u"zh_CN"_s << u"Noto Sans CJK SC"_s;
    QTest::addRow("zh-Hant-TW") << u"zh-Hant-TW"_s << u"Noto Sans CJK TC"_s;
    QTest::addRow("zh-HK") << u"zh-HK"_s << u"Noto Sans CJK TC"_s;
    QTest::addRow("en") << u"en"_s << u"Noto Sans CJK TC"_s;
    QTest::addRow("none") << QString() << u"Noto Sans CJK TC"_s;
    QTest::addRow("jav is not ja") << u"jv"_s << u"Noto Sans CJK TC"_s;
    QTest::addRow("kok is not ko") << u"kok"_s << u"Noto Sans CJK TC"_s;
}

void TestFonts::cjkFallbackFollowsLanguage()
{
    QFETCH(QString, tag);
    QFETCH(QString, family);
    QCOMPARE(vell::cjkFallbackFor(tag), family);

    // Latin text stays in Geist; a Han character is drawn by the language's Noto CJK face.
    const QFont font = vell::uiFont(20, 500, tag);
    QCOMPARE(drawingFamily(font, u"Lyrics"_s), u"Geist"_s);
    QCOMPARE(drawingFamily(font, u"歌詞"_s), family);
}

void TestFonts::languageFamilyDrawsTheLanguagesForms_data()
{
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("cjk");
    const QStringList ui = { u"Geist Variable"_s, u"Hiragino Sans"_s, u"system-ui"_s, u"sans-serif"_s };
    // Rows run one after the other at the same size: a language must not get the forms of the one before.
    QTest::addRow("ui zh-Hant-TW") << ui << u"zh-Hant-TW"_s << 400 << u"Geist"_s << u"Noto Sans CJK TC"_s;
    QTest::addRow("ui ja") << ui << u"ja"_s << 400 << u"Geist"_s << u"Noto Sans CJK JP"_s;
    QTest::addRow("ui zh-Hans-CN") << ui << u"zh-Hans-CN"_s << 400 << u"Geist"_s << u"Noto Sans CJK SC"_s;
    QTest::addRow("ui ko") << ui << u"ko"_s << 400 << u"Geist"_s << u"Noto Sans CJK KR"_s;
    QTest::addRow("ui ja again") << ui << u"ja"_s << 400 << u"Geist"_s << u"Noto Sans CJK JP"_s;
    QTest::addRow("display ja") << QStringList { u"Bricolage Grotesque Variable"_s } << u"ja"_s << 700
                                << u"Bricolage Grotesque"_s << u"Noto Sans CJK JP"_s;
    QTest::addRow("display zh-Hans-CN") << QStringList { u"Bricolage Grotesque Variable"_s } << u"zh-Hans-CN"_s << 700
                                        << u"Bricolage Grotesque"_s << u"Noto Sans CJK SC"_s;
    QTest::addRow("lyrics ja") << vell::lyricFamilies(u"ja"_s) << u"ja"_s << 700 << u"Zen Kaku Gothic New"_s
                               << u"Zen Kaku Gothic New"_s;
    QTest::addRow("lyrics zh-Hans") << vell::lyricFamilies(u"zh-Hans"_s) << u"zh-Hans"_s << 700 << u"Noto Sans CJK SC"_s
                                    << u"Noto Sans CJK SC"_s;
    QTest::addRow("lyrics ko") << vell::lyricFamilies(u"ko"_s) << u"ko"_s << 700 << u"Noto Sans CJK KR"_s
                               << u"Noto Sans CJK KR"_s;
}

// What QML does with view.uiFamily: a plain QFont that names the alias.
void TestFonts::languageFamilyDrawsTheLanguagesForms()
{
    QFETCH(QStringList, requested);
    QFETCH(QString, tag);
    QFETCH(int, weight);
    QFETCH(QString, latin);
    QFETCH(QString, cjk);
    const bool lyrics = QString::fromLatin1(QTest::currentDataTag()).startsWith(u"lyrics");
    QFont font(lyrics ? vell::languageFamily(requested, tag, weight) : vell::interfaceFamily(requested, tag, weight));
    font.setPixelSize(14);
    font.setWeight(QFont::Weight(weight));
    // Faces reached through a substitution report their family in lower case.
    const QString drawsLatin = drawingFamily(font, u"Lyrics"_s);
    const QString drawsCjk = drawingFamily(font, u"、歌詞"_s);
    QVERIFY2(drawsLatin.startsWith(latin, Qt::CaseInsensitive), qPrintable(drawsLatin));
    QVERIFY2(drawsCjk.startsWith(cjk, Qt::CaseInsensitive), qPrintable(drawsCjk));
    QCOMPARE(vell::languageFamily(requested, tag, weight), font.family()); // one alias per language
}

void TestFonts::resolveFamilies_data()
{
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("families");
    QTest::addRow("japanese lyrics") << QStringList {
        u"Zen Kaku Gothic New"_s, u"Hiragino Sans"_s, u"Yu Gothic"_s, u"Noto Sans JP"_s, u"sans-serif"_s
    } << 700 << u"ja"_s << QStringList { u"Zen Kaku Gothic New"_s, u"Noto Sans CJK JP"_s };
    QTest::addRow("traditional chinese lyrics")
        << QStringList { u"PingFang TC"_s, u"Noto Sans TC"_s, u"Microsoft JhengHei"_s, u"sans-serif"_s } << 700
        << u"zh-Hant"_s << QStringList { u"Noto Sans CJK TC"_s };
    QTest::addRow("latin lyrics, korean interface") << QStringList { u"Geist Variable"_s, u"system UI font"_s,
        u"sans-serif"_s } << 700 << u"ko"_s << QStringList { u"Geist"_s, u"Noto Sans CJK KR"_s };
    QTest::addRow("nothing installed") << QStringList { u"Segoe UI"_s } << 400 << u"en"_s
                                       << QStringList { u"Noto Sans CJK TC"_s };
}

void TestFonts::resolveFamilies()
{
    QFETCH(QStringList, requested);
    QFETCH(int, weight);
    QFETCH(QString, tag);
    QFETCH(QStringList, families);
    QCOMPARE(vell::resolveFamilies(requested, weight, tag), families);
}

void TestFonts::imagesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addRow("logo mark") << vell::artwork::logoMark.toString() << QSize(240, 160);
    QTest::addRow("logo mark svg") << vell::artwork::logoMarkSvg.toString() << QSize(240, 160);
    QTest::addRow("app icon svg") << vell::artwork::appIconSvg.toString() << QSize(512, 512);
    QTest::addRow("app icon 256") << vell::artwork::appIcon256.toString() << QSize(256, 256);
    QTest::addRow("app icon 512") << vell::artwork::appIcon512.toString() << QSize(512, 512);
    QTest::addRow("tray") << vell::artwork::trayImage.toString() << QSize(44, 44);
    QTest::addRow("tray 2x") << vell::artwork::trayImage2x.toString() << QSize(88, 88);
}

void TestFonts::imagesLoad()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // the corners are see-through
}

void TestFonts::trayImageIsDarkOnTransparent()
{
    // Recoloured as a template, so only the alpha carries the glyph: every visible pixel is dark.
    for (const QStringView path : { vell::artwork::trayImage, vell::artwork::trayImage2x, vell::artwork::logoMark }) {
        const QImage image = QImage(path.toString()).convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 0) {
                    ++clear;
                    continue;
                }
                if (qAlpha(p) == 255)
                    ++opaque;
                QVERIFY2(qGray(p) < 64, qPrintable(path.toString()));
            }
        }
        QVERIFY(opaque > image.width() * image.height() / 5);
        QVERIFY(clear > image.width() * image.height() / 5);
    }
    QVERIFY(vell::artwork::trayIcon().isMask());
    QVERIFY(!vell::artwork::appIcon().isNull());
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
