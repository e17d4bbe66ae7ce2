// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/theme.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onAccentOfBuiltIns_data();
    void onAccentOfBuiltIns();
    void parseHex_data();
    void parseHex();
    void custom_data();
    void custom();
    void customTokens();
    void luminanceBoundaries();
    void resolve();
    void toColor_data();
    void toColor();
    void recordJson();
};

void TestTheme::onAccentOfBuiltIns_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("onAccent");
    QTest::addRow("strawberry") << u"strawberry"_s << u"#151215"_s;
    QTest::addRow("blueberry") << u"blueberry"_s << u"#151215"_s;
    QTest::addRow("plain") << u"plain"_s << u"#151215"_s;
    QTest::addRow("matcha") << u"matcha"_s << u"#FFFFFF"_s;
    QTest::addRow("honey") << u"honey"_s << u"#FFFFFF"_s;
    QTest::addRow("milk") << u"milk"_s << u"#FFFFFF"_s;
}

void TestTheme::onAccentOfBuiltIns()
{
    QFETCH(QString, id);
    QFETCH(QString, onAccent);
    const auto t = theme::builtIn(id);
    QVERIFY(t);
    QCOMPARE(t->onAccent, onAccent);
    QCOMPARE(theme::ids().indexOf(id), theme::builtIns().indexOf(*t));
}

void TestTheme::parseHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addRow("six digits") << u"#20283A"_s << true << 0x20 << 0x28 << 0x3A;
    QTest::addRow("lower case") << u"#7fe0c2"_s << true << 0x7F << 0xE0 << 0xC2;
    QTest::addRow("three digits") << u"#fff"_s << true << 255 << 255 << 255;
    QTest::addRow("three mixed") << u"#a1C"_s << true << 0xAA << 0x11 << 0xCC;
    QTest::addRow("no hash") << u"102030"_s << true << 0x10 << 0x20 << 0x30;
    QTest::addRow("four digits") << u"#abcd"_s << false << 0 << 0 << 0;
    QTest::addRow("not hex") << u"#ggg"_s << false << 0 << 0 << 0;
    QTest::addRow("empty") << QString() << false << 0 << 0 << 0;
}

void TestTheme::parseHex()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto rgb = theme::parseHex(text);
    QCOMPARE(bool(rgb), valid);
    if (valid) {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QCOMPARE(*rgb, (Rgb { r, g, b }));
    }
}

void TestTheme::custom_data()
{
    QTest::addColumn<QString>("bg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sung");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("onAccent");
    QTest::addRow("defaults") << u"#20283A"_s << u"#F2F4F8"_s << u"#7FE0C2"_s << true << u"#2f3647"_s << u"#151215"_s;
    QTest::addRow("three-digit white") << u"#fff"_s << u"#000000"_s << u"#000"_s << false << u"#f7f7f7"_s
                                       << u"#FFFFFF"_s;
    // 200 + (50 - 200) * 0.03 = 195.5, which goes up to 196.
    QTest::addRow("half goes up") << u"#c8c8c8"_s << u"#323232"_s << u"#ffffff"_s << false << u"#c4c4c4"_s
                                  << u"#151215"_s;
    // 0 + 150 * 0.07 = 10.5 -> 11.
    QTest::addRow("dark mix") << u"#000000"_s << u"#969696"_s << u"#ff0000"_s << true << u"#0b0b0b"_s << u"#FFFFFF"_s;
}

void TestTheme::custom()
{
    QFETCH(QString, bg);
    QFETCH(QString, text);
    QFETCH(QString, sung);
    QFETCH(bool, dark);
    QFETCH(QString, panel);
    QFETCH(QString, onAccent);
    const Theme t = theme::custom({ bg, text, sung });
    QCOMPARE(t.dark, dark);
    QCOMPARE(t.panel, panel);
    QCOMPARE(t.onAccent, onAccent);
}

void TestTheme::customTokens()
{
    const CustomColors colors;
    QVERIFY(qAbs(theme::relativeLuminance(*theme::parseHex(colors.bg)) - 0.021) < 0.001);
    QVERIFY(qAbs(theme::relativeLuminance(*theme::parseHex(colors.sung)) - 0.62) < 0.01);

    const Theme t = theme::custom(colors);
    QCOMPARE(t.id, u"custom"_s);
    QCOMPARE(t.bg, colors.bg);
    QCOMPARE(t.text, colors.text);
    QCOMPARE(t.muted, u"rgba(242,244,248,.66)"_s);
    QCOMPARE(t.unsung, u"rgba(242,244,248,.40)"_s);
    QCOMPARE(t.line, u"rgba(242,244,248,.11)"_s);
    QCOMPARE(t.sung, colors.sung);
    QCOMPARE(t.sungOnBlack, colors.sung);
    QCOMPARE(t.accent, colors.sung);
}

void TestTheme::luminanceBoundaries()
{
    // Exactly 0.3 is light as a background and takes white text as an accent.
    QCOMPARE(theme::isDarkLuminance(0.3), false);
    QCOMPARE(theme::isDarkLuminance(0.2999), true);
    QCOMPARE(theme::onAccentForLuminance(0.3), u"#FFFFFF"_s);
    QCOMPARE(theme::onAccentForLuminance(0.3001), u"#151215"_s);

    // The two greys either side of 0.3 (#949494 is about 0.2961, #959595 about 0.3005).
    QVERIFY(theme::relativeLuminance({ 0x94, 0x94, 0x94 }) < 0.3);
    QVERIFY(theme::relativeLuminance({ 0x95, 0x95, 0x95 }) > 0.3);
    QCOMPARE(theme::custom({ u"#949494"_s, u"#000000"_s, u"#949494"_s }).dark, true);
    QCOMPARE(theme::custom({ u"#959595"_s, u"#000000"_s, u"#959595"_s }).dark, false);
    QCOMPARE(theme::onAccentFor(u"#949494"_s), u"#FFFFFF"_s);
    QCOMPARE(theme::onAccentFor(u"#959595"_s), u"#151215"_s);
}

void TestTheme::resolve()
{
    const CustomColors colors { u"#fff"_s, u"#000000"_s, u"#CF3457"_s };
    QCOMPARE(resolveTheme(u"milk"_s, colors), *theme::builtIn(u"milk"_s));
    QCOMPARE(resolveTheme(u"custom"_s, colors), theme::custom(colors));
    QCOMPARE(resolveTheme(u"unknown"_s, colors).id, u"strawberry"_s);
    QCOMPARE(theme::ids().last(), u"custom"_s);
}

void TestTheme::toColor_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QColor>("color");
    QColor translucent(247, 238, 241);
    translucent.setAlphaF(0.42f);
    QTest::addRow("hex") << u"#1A1417"_s << QColor(0x1A, 0x14, 0x17);
    QTest::addRow("three-digit") << u"#fff"_s << QColor(255, 255, 255);
    QTest::addRow("rgba") << u"rgba(247,238,241,.42)"_s << translucent;
    QTest::addRow("rgba spaced") << u"rgba( 247, 238, 241, 0.42 )"_s << translucent;
    QTest::addRow("garbage") << u"red-ish"_s << QColor();
}

void TestTheme::toColor()
{
    QFETCH(QString, token);
    QFETCH(QColor, color);
    const QColor c = theme::toColor(token);
    QCOMPARE(c.isValid(), color.isValid());
    if (color.isValid()) {
        QCOMPARE(c.rgb(), color.rgb());
        QCOMPARE(c.alpha(), color.alpha());
    }
}

void TestTheme::recordJson()
{
    const Json json = theme::builtIn(u"plain"_s)->toJson();
    QStringList keys;
    for (const auto &[key, value] : json.items())
        keys << fromStd(key);
    QCOMPARE(keys,
        (QStringList { u"dark"_s, u"bg"_s, u"panel"_s, u"text"_s, u"muted"_s, u"unsung"_s, u"sung"_s, u"sungOnBlack"_s,
            u"accent"_s, u"line"_s, u"onAccent"_s }));
    QVERIFY(json["accent"] == "#E8A14C");
    QVERIFY(json["unsung"] == "rgba(244,244,245,.36)");
}

QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
