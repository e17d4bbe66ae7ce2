// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <memory>

using namespace Qt::StringLiterals;
using namespace vell;

static const QString key = u"vell.settings"_s;
static const QString song = u"hello|artist|180"_s;

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void detectedDefaults_data();
    void detectedDefaults();
    void storedValueWins();
    void firstStartWritesNothing();
    void storedForm();
    void versionOneIsMigrated();
    void otherVersions_data();
    void otherVersions();
    void unreadableEntry_data();
    void unreadableEntry();
    void badFieldCostsOnlyItself();

    void storedNumbersOutOfRange();
    void setReplacesWholeFields();
    void setRejectsInvalid();
    void setFromQml();
    void offsetRounding_data();
    void offsetRounding();
    void langOverride();
    void observers();
    void translatorFollowsUiLang();
    void paletteFollowsTheme();
    void reloadMergesOverHeld();
    void withoutStorage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KeyValueStore> m_kv;

    Json stored() const
    {
        const auto text = m_kv->get(key);
        return text ? parseJson(*text) : Json();
    }
    void store(const Json &doc) { QVERIFY(m_kv->set(key, dumpJsonQ(doc))); }
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_kv = std::make_unique<KeyValueStore>(m_dir->filePath(u"store.sqlite3"_s));
    QVERIFY(m_kv->isOpen());
}

void TestSettings::cleanup()
{
    m_kv.reset();
    m_dir.reset();
}

void TestSettings::detectedDefaults_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("uiLang");
    QTest::addColumn<QString>("gloss");
    QTest::addRow("zh-HK") << QStringList { u"zh-HK"_s } << u"zh-TW"_s << u"zh-TW"_s;
    QTest::addRow("fr-FR") << QStringList { u"fr-FR"_s } << u"en"_s << u"zh-TW"_s;
    QTest::addRow("zh-SG") << QStringList { u"zh-SG"_s } << u"zh-CN"_s << u"zh-CN"_s;
    QTest::addRow("ja-JP first") << QStringList { u"ja-JP"_s, u"en-US"_s } << u"ja"_s << u"ja"_s;
    QTest::addRow("none") << QStringList() << u"zh-TW"_s << u"zh-TW"_s;
}

void TestSettings::detectedDefaults()
{
    QFETCH(QStringList, system);
    QFETCH(QString, uiLang);
    QFETCH(QString, gloss);
    SettingsStore s(m_kv.get(), system);
    QCOMPARE(s.state().uiLang, uiLang);
    QCOMPARE(s.state().gloss, gloss);
    // Everything else is the plain default.
    Settings expected = Settings::defaults(uiLang, gloss);
    QCOMPARE(s.state(), expected);
    QCOMPARE(s.state().rows, Settings::defaultRows());
}

void TestSettings::storedValueWins()
{
    store(Json { { "state", { { "uiLang", "vi" } } }, { "version", 2 } });
    SettingsStore s(m_kv.get(), { u"zh-SG"_s });
    QCOMPARE(s.state().uiLang, u"vi"_s);
    QCOMPARE(s.state().gloss, u"zh-CN"_s); // not stored: detected
}

void TestSettings::firstStartWritesNothing()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    QVERIFY(!m_kv->get(key));
}

void TestSettings::storedForm()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    s.setOffset(song, 0.5);
    const Json doc = stored();
    QVERIFY(doc.is_object());
    QCOMPARE(doc.size(), size_t(2));
    QVERIFY(doc["version"] == 2);
    QStringList fields;
    for (const auto &[name, value] : doc["state"].items())
        fields << fromStd(name);
    QCOMPARE(fields,
        (QStringList { u"theme"_s, u"custom"_s, u"alpha"_s, u"fontSize"_s, u"align"_s, u"rows"_s, u"ruby"_s, u"marks"_s,
            u"analysisOn"_s, u"offsets"_s, u"gloss"_s, u"uiLang"_s, u"langOverrides"_s }));
    QCOMPARE(dumpJson(doc["state"]["rows"]), std::string(R"([["orig",true],["tr",true],["rom",false]])"));
    QCOMPARE(dumpJson(doc["state"]["custom"]), std::string(R"({"bg":"#20283A","text":"#F2F4F8","sung":"#7FE0C2"})"));
    QCOMPARE(dumpJson(doc["state"]["offsets"]), std::string(R"({"hello|artist|180":0.5})"));

    // What is written reads back as the same record.
    SettingsStore again(m_kv.get(), { u"ko-KR"_s });
    QCOMPARE(again.state(), s.state());
}

static Json versionOneState()
{
    return Json {
        { "theme", "honey" },
        { "custom", { { "bg", "#101010" }, { "text", "#fafafa" }, { "sung", "#abc" } } },
        { "alpha", 50 },
        { "fontSize", 40 },
        { "align", "left" },
        { "rows",
            Json::array(
                { Json::array({ "rom", true }), Json::array({ "orig", true }), Json::array({ "tr", false }) }) },
        { "ruby", false },
        { "marks", false },
        { "analysisOn", false },
        { "offsets", { { "hello|artist|180", -0.25 } } },
        { "gloss", "ja" },
        { "uiLang", "ko" },
        { "langOverrides", { { "hello|artist|180", "ja" } } },
    };
}

void TestSettings::versionOneIsMigrated()
{
    store(Json { { "state", versionOneState() }, { "version", 1 } });
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    const Settings &st = s.state();
    QCOMPARE(st.theme, u"honey"_s);
    QCOMPARE(st.custom, (CustomColors { u"#101010"_s, u"#fafafa"_s, u"#abc"_s }));
    QCOMPARE(st.alpha, 50);
    QCOMPARE(st.fontSize, 40);
    QCOMPARE(st.align, u"left"_s);
    QCOMPARE(st.offsets.value(song), -0.25);
    QCOMPARE(st.gloss, u"ja"_s);
    QCOMPARE(st.uiLang, u"ko"_s);
    QCOMPARE(st.langOverrides.value(song), u"ja"_s);
    // Rows and the three analysis flags come back at their defaults.
    QCOMPARE(st.rows, Settings::defaultRows());
    QVERIFY(st.ruby && st.marks && st.analysisOn);

    // Rewritten at once, with version 2.
    const Json doc = stored();
    QVERIFY(doc["version"] == 2);
    QVERIFY(doc["state"] == st.toJson());
}

void TestSettings::otherVersions_data()
{
    QTest::addColumn<Json>("version");
    QTest::addColumn<bool>("rowsKept");
    QTest::addColumn<bool>("rewritten");
    QTest::addRow("0") << Json(0) << false << true;
    QTest::addRow("3 is taken as it is") << Json(3) << true << true;
    QTest::addRow("2") << Json(2) << true << false;
    QTest::addRow("missing") << Json() << true << false;
    QTest::addRow("not a number") << Json("1") << true << false;
}

void TestSettings::otherVersions()
{
    QFETCH(Json, version);
    QFETCH(bool, rowsKept);
    QFETCH(bool, rewritten);
    Json doc { { "state", versionOneState() } };
    if (!version.is_null())
        doc["version"] = version;
    store(doc);
    const QString before = *m_kv->get(key);

    SettingsStore s(m_kv.get(), { u"en-US"_s });
    const QList<LyricRow> storedRows { { u"rom"_s, true }, { u"orig"_s, true }, { u"tr"_s, false } };
    QCOMPARE(s.state().rows, rowsKept ? storedRows : Settings::defaultRows());
    QCOMPARE(s.state().ruby, !rowsKept);
    QCOMPARE(s.state().theme, u"honey"_s);
    QCOMPARE(*m_kv->get(key) != before, rewritten);
    if (rewritten)
        QVERIFY(stored()["version"] == 2);
}

void TestSettings::unreadableEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("not JSON") << u"{theme: honey"_s;
    QTest::addRow("not an object") << u"[1,2]"_s;
    QTest::addRow("no state") << u"{\"version\":2}"_s;
    QTest::addRow("state not an object") << u"{\"state\":\"honey\",\"version\":2}"_s;
}

void TestSettings::unreadableEntry()
{
    QFETCH(QString, text);
    QVERIFY(m_kv->set(key, text));
    SettingsStore s(m_kv.get(), { u"ja-JP"_s });
    QCOMPARE(s.state(), Settings::defaults(u"ja"_s, u"ja"_s));
    QCOMPARE(*m_kv->get(key), text); // left alone until the next change

    s.set(Json { { "alpha", 70 } });
    const Json doc = stored();
    QVERIFY(doc["version"] == 2);
    QVERIFY(doc["state"]["alpha"] == 70);
    QVERIFY(doc["state"]["theme"] == "strawberry");
}

void TestSettings::badFieldCostsOnlyItself()
{
    store(Json { { "state",
                     { { "theme", "milk" }, { "alpha", "opaque" }, { "rows", Json::array({ 1, 2, 3 }) },
                         { "uiLang", "fr" }, { "offsets", { { "a", 1.5 }, { "b", "x" } } } } },
        { "version", 2 } });
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    QCOMPARE(s.state().theme, u"milk"_s);
    QCOMPARE(s.state().alpha, 88);
    QCOMPARE(s.state().rows, Settings::defaultRows());
    QCOMPARE(s.state().uiLang, u"en"_s);
    QCOMPARE(s.state().offsets, (QMap<QString, double> { { u"a"_s, 1.5 } }));
}

void TestSettings::storedNumbersOutOfRange()
{
    // Each falls back as a wrong type does; the rest of the entry stands.
    store(Json { { "state",
                     { { "theme", "milk" }, { "fontSize", 5000 }, { "alpha", 101 },
                         { "offsets", { { "a", 1e308 }, { "b", 3601 }, { "c", -2.5 }, { "d", -3600 } } } } },
        { "version", 2 } });
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    QCOMPARE(s.state().theme, u"milk"_s);
    QCOMPARE(s.state().fontSize, 34);
    QCOMPARE(s.state().alpha, 88);
    QCOMPARE(s.state().offsets, (QMap<QString, double> { { u"c"_s, -2.5 }, { u"d"_s, -3600.0 } }));
    for (const double size : { 1e9, 0.0, 17.0, 57.0, -34.0 })
        QVERIFY(!s.set(Json { { "fontSize", size } }));
    QCOMPARE(s.state().fontSize, 34);
    QVERIFY(s.set(Json { { "fontSize", 18 } }));
    QVERIFY(s.set(Json { { "fontSize", 56 } }));
    s.setOffset(u"e"_s, 1e308);
    s.setOffset(u"f"_s, -4000);
    QVERIFY(!s.state().offsets.contains(u"e"_s));
    QVERIFY(!s.state().offsets.contains(u"f"_s));

    // A deep value with a sibling key makes the entry unreadable, not the program crash; the
    // entry stays as it was until the next change.
    const QString deep = u"{\"state\":{\"x\":"_s + QString(60000, u'[') + QString(60000, u']')
        + u",\"theme\":\"honey\"},\"version\":2}"_s;
    m_kv->set(QString::fromLatin1(settings::storageKey), deep);
    SettingsStore again(m_kv.get(), { u"en-US"_s });
    QCOMPARE(again.state().theme, u"strawberry"_s);
    QCOMPARE(m_kv->get(QString::fromLatin1(settings::storageKey)).value_or(QString()), deep);
}

void TestSettings::setReplacesWholeFields()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    s.setOffset(u"a"_s, 1);
    s.setOffset(u"b"_s, 2);
    QVERIFY(s.set(Json { { "custom", { { "bg", "#000" }, { "text", "#fff" }, { "sung", "#f00" } } },
        { "offsets", { { "c", 3 } } }, { "fontSize", 56 } }));
    QCOMPARE(s.state().custom, (CustomColors { u"#000"_s, u"#fff"_s, u"#f00"_s }));
    QCOMPARE(s.state().offsets, (QMap<QString, double> { { u"c"_s, 3.0 } })); // not merged key by key
    QCOMPARE(s.state().fontSize, 56);
    QCOMPARE(s.state().alpha, 88); // untouched
    QVERIFY(stored()["state"]["fontSize"] == 56);
}

void TestSettings::setRejectsInvalid()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    QVERIFY(!s.set(Json { { "theme", "mango" }, { "align", "left" } }));
    QCOMPARE(s.state().theme, u"strawberry"_s);
    QCOMPARE(s.state().align, u"left"_s);
    QVERIFY(!s.set(Json { { "custom", { { "bg", "#000" }, { "text", "white" }, { "sung", "#f00" } } } }));
    QVERIFY(!s.set(Json { { "rows",
        Json::array(
            { Json::array({ "orig", true }), Json::array({ "orig", true }), Json::array({ "rom", true }) }) } }));
    QVERIFY(!s.set(Json { { "volume", 3 } }));
    QCOMPARE(s.state().custom, CustomColors());
    QCOMPARE(s.state().rows, Settings::defaultRows());
    // Out of range is refused like a wrong type, not clamped.
    QVERIFY(!s.set(Json { { "alpha", 140 } }));
    QCOMPARE(s.state().alpha, 88);
}

void TestSettings::setFromQml()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    const QVariantList rows { QVariantList { u"tr"_s, true }, QVariantList { u"orig"_s, false },
        QVariantList { u"rom"_s, true } };
    QVERIFY(s.set(u"rows"_s, rows));
    QCOMPARE(s.rows(), rows);
    QVERIFY(s.set(u"alpha"_s, 64.0));
    QCOMPARE(s.alpha(), 64);
    QVERIFY(
        s.set(u"custom"_s, QVariantMap { { u"bg"_s, u"#111"_s }, { u"text"_s, u"#eee"_s }, { u"sung"_s, u"#0f0"_s } }));
    QCOMPARE(s.custom().value(u"sung"_s).toString(), u"#0f0"_s);
    QVERIFY(s.setFields({ { u"ruby"_s, false }, { u"theme"_s, u"custom"_s } }));
    QCOMPARE(s.ruby(), false);
    QCOMPARE(s.themeId(), u"custom"_s);
    QVERIFY(!s.set(u"ruby"_s, u"no"_s));
}

void TestSettings::offsetRounding_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<double>("stored");
    QTest::addRow("0.333") << 0.333 << true << 0.33;
    QTest::addRow("-0.25") << -0.25 << true << -0.25;
    QTest::addRow("-0.125 half up") << -0.125 << true << -0.12;
    QTest::addRow("0.125 half up") << 0.125 << true << 0.13;
    QTest::addRow("0.0004 removes") << 0.0004 << false << 0.0;
    QTest::addRow("-0.0009 removes") << -0.0009 << false << 0.0;
    QTest::addRow("zero removes") << 0.0 << false << 0.0;
    QTest::addRow("quarter steps") << 1.75 << true << 1.75;
}

void TestSettings::offsetRounding()
{
    QFETCH(double, seconds);
    QFETCH(bool, kept);
    QFETCH(double, stored);
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    s.setOffset(song, 2.0); // an entry to replace or remove
    s.setOffset(u"other"_s, 1.0);
    s.setOffset(song, seconds);
    QCOMPARE(s.state().offsets.contains(song), kept);
    if (kept) {
        QCOMPARE(s.state().offsets.value(song), stored);
        QCOMPARE(s.offsetFor(song), stored);
    } else {
        QCOMPARE(s.offsetFor(song), 0.0);
    }
    QCOMPARE(s.state().offsets.value(u"other"_s), 1.0);
    QCOMPARE(this->stored()["state"]["offsets"].contains(toStd(song)), kept);
}

void TestSettings::langOverride()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    s.setLangOverride(song, u"zh-Hant"_s);
    QCOMPARE(s.langOverrideFor(song), u"zh-Hant"_s);
    QVERIFY(stored()["state"]["langOverrides"][toStd(song)] == "zh-Hant");
    s.setLangOverride(song, QString());
    QVERIFY(!s.state().langOverrides.contains(song));
    QVERIFY(stored()["state"]["langOverrides"].empty());
}

void TestSettings::observers()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    QSignalSpy changed(&s, &SettingsStore::changed);
    QSignalSpy lang(&s, &SettingsStore::uiLangChanged);
    QSignalSpy themed(&s, &SettingsStore::themeChanged);

    const Settings before = s.state();
    s.set(Json { { "fontSize", 20 } });
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<Settings>().fontSize, 20);
    QCOMPARE(changed[0][1].value<Settings>(), before);
    QCOMPARE(lang.size(), 0);
    QCOMPARE(themed.size(), 0);

    s.set(Json { { "fontSize", 20 } }); // no change, no signal
    s.setOffset(song, 0.0001); // nothing to remove
    QCOMPARE(changed.size(), 1);

    s.set(Json { { "uiLang", "ja" }, { "theme", "matcha" } });
    QCOMPARE(changed.size(), 2);
    QCOMPARE(lang.size(), 1);
    QCOMPARE(themed.size(), 1);

    // Custom colours move the theme only while the custom theme is chosen.
    s.set(Json { { "custom", { { "bg", "#000" }, { "text", "#fff" }, { "sung", "#f00" } } } });
    QCOMPARE(themed.size(), 1);
    s.set(Json { { "theme", "custom" } });
    QCOMPARE(themed.size(), 2);

    // An observer that reads the stored entry (the other window reloads from it) sees each change.
    for (const auto &apply : std::initializer_list<std::function<void()>> { [&] {
                                                                               s.set(Json { { "fontSize", 40 } });
                                                                           },
             [&] { s.setOffset(song, 1.5); }, [&] { s.setLangOverride(song, u"ko"_s); } }) {
        Settings seen;
        const auto c = connect(&s, &SettingsStore::changed, this, [&] {
            SettingsStore other(m_kv.get(), { u"en-US"_s });
            seen = other.state();
        });
        apply();
        disconnect(c);
        QCOMPARE(seen, s.state());
    }
}

void TestSettings::translatorFollowsUiLang()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    Translator *en = s.tr();
    QCOMPARE(en->lang(), u"en"_s);
    QCOMPARE(en->t(u"stage.idleTitle"_s), u"Play a song in Music or Spotify"_s);
    QCOMPARE(s.documentLanguage(), u"en"_s);

    s.set(Json { { "uiLang", "zh-TW" } });
    Translator *tw = s.tr();
    QVERIFY(tw != en);
    QCOMPARE(tw->t(u"stage.idleTitle"_s), u"打開 Music 或 Spotify 播一首歌"_s);
    QCOMPARE(s.documentLanguage(), u"zh-Hant-TW"_s);
    // A text produced earlier keeps its language: the old translator still speaks English.
    QCOMPARE(en->t(u"top.offline"_s), u"Offline"_s);

    s.set(Json { { "uiLang", "en" } });
    QCOMPARE(s.tr(), en);
}

void TestSettings::paletteFollowsTheme()
{
    SettingsStore s(m_kv.get(), { u"en-US"_s });
    ThemePalette *p = s.palette();
    QCOMPARE(p->id(), u"strawberry"_s);
    QSignalSpy spy(p, &ThemePalette::changed);
    s.set(Json { { "theme", "matcha" } });
    QCOMPARE(spy.size(), 1);
    QCOMPARE(p->dark(), false);
    QCOMPARE(p->bg(), QColor(0xE9, 0xF0, 0xE3));
    QCOMPARE(p->unsung().rgb(), QColor(28, 41, 23).rgb());
    QCOMPARE(p->unsung().alpha(), 102); // .40
    QCOMPARE(p->onAccent(), QColor(Qt::white));
    QCOMPARE(s.resolvedTheme(), *theme::builtIn(u"matcha"_s));
}

void TestSettings::reloadMergesOverHeld()
{
    SettingsStore main(m_kv.get(), { u"en-US"_s });
    SettingsStore overlay(m_kv.get(), { u"en-US"_s });
    QSignalSpy spy(&overlay, &SettingsStore::changed);

    main.set(Json { { "theme", "blueberry" } });
    main.setOffset(song, 0.5);
    QCOMPARE(overlay.state().theme, u"strawberry"_s);
    overlay.reload();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(overlay.state(), main.state());
    QCOMPARE(overlay.palette()->id(), u"blueberry"_s);

    overlay.reload(); // nothing new
    QCOMPARE(spy.size(), 1);

    // A field missing from the entry keeps the value held by the window.
    store(Json { { "state", { { "alpha", 40 } } }, { "version", 2 } });
    overlay.reload();
    QCOMPARE(overlay.state().alpha, 40);
    QCOMPARE(overlay.state().theme, u"blueberry"_s);
}

void TestSettings::withoutStorage()
{
    SettingsStore s(nullptr, { u"es-ES"_s });
    QCOMPARE(s.state().uiLang, u"es"_s);
    s.setOffset(song, 1.25);
    QCOMPARE(s.offsetFor(song), 1.25);
    s.reload();
    QCOMPARE(s.offsetFor(song), 1.25);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
