// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::Json;

namespace {

std::string nested(int depth, const std::string &inner = "0")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

std::string manyKeys(int n, const char *prefix = "k")
{
    std::string text = "{";
    for (int i = 0; i < n; ++i)
        text += (i ? ",\"" : "\"") + std::string(prefix) + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

} // namespace

class TestJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bounds_data();
    void bounds();
    void repeatedKeysKeepTheLastValueInFirstPlace();
    void depthOfBuiltValues();
    void integers_data();
    void integers();
    void appendKeepsOrder();
    void variantsMatchQtsOwnJson();
};

void TestJson::bounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<bool>("accepted");
    // The value that crashed every reader: a deep array followed by another key.
    QTest::addRow("60000 levels then a key")
        << QByteArray::fromStdString(R"({"x":)" + nested(60000) + R"(,"id":1})") << (1 << 20) << false;
    QTest::addRow("64 levels") << QByteArray::fromStdString(nested(64)) << (1 << 20) << true;
    QTest::addRow("65 levels") << QByteArray::fromStdString(nested(65)) << (1 << 20) << false;
    QTest::addRow("deep objects") << QByteArray::fromStdString([] {
        std::string t;
        for (int i = 0; i < 100; ++i)
            t += R"({"a":)";
        return t + "1" + std::string(100, '}');
    }()) << (1 << 20) << false;
    QTest::addRow("20000 keys") << QByteArray::fromStdString(manyKeys(20000)) << (4 << 20) << true;
    QTest::addRow("80000 keys") << QByteArray::fromStdString(manyKeys(80000)) << (4 << 20) << false;
    QTest::addRow("within size") << QByteArray(R"({"a":"0123456789"})") << 18 << true;
    QTest::addRow("over size") << QByteArray(R"({"a":"0123456789"})") << 17 << false;
    QTest::addRow("trailing text") << QByteArray(R"({"a":1} x)") << 100 << false;
    QTest::addRow("cut short") << QByteArray(R"({"a":[1,2)") << 100 << false;
    QTest::addRow("number overflow") << QByteArray("[1e400]") << 100 << false;
}

void TestJson::bounds()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxBytes);
    QFETCH(bool, accepted);
    vell::JsonLimits limits;
    limits.maxBytes = size_t(maxBytes);
    const Json value = vell::parseJson(text, limits);
    QCOMPARE(!value.is_discarded(), accepted);
    if (accepted && text.size() < 10000) {
        // What was built is what the standard parser builds.
        QVERIFY(value == Json::parse(text.constData()));
        const Json copy = value; // copying a bounded value is safe
        QVERIFY(copy == value);
    }
}

void TestJson::repeatedKeysKeepTheLastValueInFirstPlace()
{
    // Before and after the per-object index takes over (16 keys).
    for (const int n : { 3, 40 }) {
        std::string text = manyKeys(n);
        text.pop_back();
        text += R"(,"k1":"again","k0":"also"})";
        const Json value = vell::parseJson(std::string_view(text));
        QVERIFY(!value.is_discarded());
        QCOMPARE(value.size(), size_t(n));
        QVERIFY(value["k1"] == "again");
        QVERIFY(value["k0"] == "also");
        QCOMPARE(value.begin().key(), std::string("k0"));
        QVERIFY(value == Json::parse(text));
    }
}

void TestJson::depthOfBuiltValues()
{
    QVERIFY(!vell::nestsDeeperThan(Json(1), 0));
    QVERIFY(vell::nestsDeeperThan(Json::array(), 0));
    const Json v = Json::parse(nested(10));
    QVERIFY(!vell::nestsDeeperThan(v, 10));
    QVERIFY(vell::nestsDeeperThan(v, 9));
    const Json o = Json::parse(R"({"a":1,"b":{"c":[{"d":[]}]}})");
    QVERIFY(!vell::nestsDeeperThan(o, 5));
    QVERIFY(vell::nestsDeeperThan(o, 4));
}

void TestJson::integers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected"); // -1: refused
    QTest::addRow("integer") << QByteArray("42") << qint64(42);
    QTest::addRow("whole float") << QByteArray("42.0") << qint64(42);
    QTest::addRow("fraction") << QByteArray("4.5") << qint64(-1);
    QTest::addRow("1e300") << QByteArray("1e300") << qint64(-1);
    QTest::addRow("negative") << QByteArray("-3") << qint64(-1);
    QTest::addRow("above max") << QByteArray("1001") << qint64(-1);
    QTest::addRow("huge unsigned") << QByteArray("18446744073709551615") << qint64(-1);
    QTest::addRow("string") << QByteArray(R"("7")") << qint64(-1);
    QTest::addRow("null") << QByteArray("null") << qint64(-1);
}

void TestJson::integers()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    const Json object = vell::parseJson(QByteArray(R"({"id":)" + value + "}"));
    const std::optional<qint64> got = vell::integerAt(object, "id", 0, 1000);
    QCOMPARE(got.value_or(-1), expected);
}

void TestJson::appendKeepsOrder()
{
    Json object = Json::object();
    vell::appendMember(object, "z", 1);
    vell::appendMember(object, "a", 2);
    QCOMPARE(vell::dumpJson(object), std::string(R"({"z":1,"a":2})"));
    QVERIFY(object["a"] == 2);
}

// The stage reads lines through this conversion and the overlay used to read them through Qt's JSON:
// both must see the same values, non-ASCII text and nesting included.
void TestJson::variantsMatchQtsOwnJson()
{
    const std::string text = R"({"start":1.5,"ti":3,"neg":-2,"ok":true,"none":null,)"
                             R"("text":"夜の街 🌃","segs":[{"a":0,"parts":[{"ruby":"よる","ps":0.25}]},[]],"empty":{}})";
    const vell::Json json = vell::parseJson(std::string_view(text));
    const QVariant ours = vell::toVariant(json);
    const QVariant qts = QJsonDocument::fromJson(QByteArray::fromStdString(text)).toVariant();
    QCOMPARE(ours, qts);
    QCOMPARE(ours.toMap().value(u"text"_s).toString(), u"夜の街 🌃"_s);
    QCOMPARE(ours.toMap().value(u"ti"_s).typeId(), QMetaType::LongLong);
    QCOMPARE(ours.toMap().value(u"start"_s).typeId(), QMetaType::Double);
    QCOMPARE(vell::toVariant(vell::Json()).typeId(), QMetaType::Nullptr);
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
