// SPDX-License-Identifier: GPL-3.0-or-later
// The store as QML sees it: bindings on texts and colours follow changes, intents take JS values.
#include "interface/settings/settingsstore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace vell;

class TestSettingsQml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bindingsFollowTheStore();
    void intentsTakeJsValues();

private:
    std::unique_ptr<QObject> create(QQmlEngine &engine, SettingsStore *store, const QByteArray &body);
};

std::unique_ptr<QObject> TestSettingsQml::create(QQmlEngine &engine, SettingsStore *store, const QByteArray &body)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Vell.Settings\nQtObject {\n    required property SettingsStore settings\n"
            + body + "\n}\n",
        QUrl());
    if (component.isError()) {
        qWarning() << component.errors();
        return nullptr;
    }
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({ { u"settings"_s, QVariant::fromValue(store) } }));
    if (!object)
        qWarning() << component.errors();
    return object;
}

void TestSettingsQml::bindingsFollowTheStore()
{
    QQmlEngine engine;
    SettingsStore store(nullptr, { u"en-US"_s });
    const auto root = create(engine, &store, R"(
    property string title: settings.tr.t("stage.idleTitle")
    property string dark: settings.tr.t("display.themeDark", { name: "X" })
    property string players: settings.tr.formatList(["Music", "Spotify"])
    property string lang: settings.uiLang
    property string docLang: settings.documentLanguage
    property var bg: settings.palette.bg
    property var unsung: settings.palette.unsung
    property int size: settings.fontSize
    property var firstRow: settings.rows[0][0]
    property ThemePalette palette: settings.palette
    property Translator tr: settings.tr
)");
    QVERIFY(root);
    QCOMPARE(root->property("title").toString(), u"Play a song in Music or Spotify"_s);
    QCOMPARE(root->property("dark").toString(), u"X (dark)"_s);
    QCOMPARE(root->property("bg").value<QColor>(), QColor(0x1A, 0x14, 0x17));
    QCOMPARE(root->property("unsung").value<QColor>().alpha(), 107); // .42
    QCOMPARE(root->property("firstRow").toString(), u"orig"_s);

    store.set(Json { { "uiLang", "zh-TW" }, { "theme", "honey" }, { "fontSize", 48 } });
    QCOMPARE(root->property("title").toString(), u"打開 Music 或 Spotify 播一首歌"_s);
    QCOMPARE(root->property("dark").toString(), u"X（深色）"_s);
    QCOMPARE(root->property("players").toString(), u"Music 和 Spotify"_s);
    QCOMPARE(root->property("lang").toString(), u"zh-TW"_s);
    QCOMPARE(root->property("docLang").toString(), u"zh-Hant-TW"_s);
    QCOMPARE(root->property("bg").value<QColor>(), QColor(0xFB, 0xF0, 0xD2));
    QCOMPARE(root->property("size").toInt(), 48);
}

void TestSettingsQml::intentsTakeJsValues()
{
    QQmlEngine engine;
    SettingsStore store(nullptr, { u"en-US"_s });
    const auto root = create(engine, &store, R"(
    function run() {
        settings.set("rows", [["tr", true], ["orig", true], ["rom", false]])
        settings.set("custom", { bg: "#000", text: "#fff", sung: "#f00" })
        settings.set("alpha", 70)
        settings.setFields({ theme: "custom", ruby: false })
        settings.setOffset("a|b|180", -0.125)
        settings.setLangOverride("a|b|180", "ja")
        settings.setLangOverride("a|b|180", null)
        return settings.set("theme", "mango")
    }
)");
    QVERIFY(root);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(root.get(), "run", Q_RETURN_ARG(QVariant, result)));
    QCOMPARE(result.toBool(), false);
    const Settings &s = store.state();
    QCOMPARE(s.rows.first().id, u"tr"_s);
    QCOMPARE(s.custom, (CustomColors { u"#000"_s, u"#fff"_s, u"#f00"_s }));
    QCOMPARE(s.alpha, 70);
    QCOMPARE(s.theme, u"custom"_s);
    QCOMPARE(s.ruby, false);
    QCOMPARE(s.offsets.value(u"a|b|180"_s), -0.12);
    QVERIFY(s.langOverrides.isEmpty());
    QCOMPARE(store.palette()->panel(), QColor(0x12, 0x12, 0x12)); // #000 towards #fff by 7 %
}

QTEST_GUILESS_MAIN(TestSettingsQml)
#include "tst_settings_qml.moc"
