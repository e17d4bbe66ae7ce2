// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/commands/args.h"
#include "backend/commands/commandtable.h"

#include <QSemaphore>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::Json;
using vell::backend::Args;

class TestArgs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decoding_data();
    void decoding();
    void nestedLabels_data();
    void nestedLabels();
    void unknownCommand();
    void deepArgumentIsRefused();
    void asyncRepliesMayOvertake();
};

// Each row decodes one key the way a command reads it and expects the first error (or none).
void TestArgs::decoding_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");

    QTest::addRow("bool ok") << u"overlay_set_visible"_s << QByteArray(R"({"visible":true})") << u"bool"_s
                             << u"visible"_s << QString();
    QTest::addRow("bool given a string")
        << u"overlay_set_visible"_s << QByteArray(R"({"visible":"yes"})") << u"bool"_s << u"visible"_s
        << u"invalid args `visible` for command `overlay_set_visible`: invalid type: string \"yes\", expected a boolean"_s;
    QTest::addRow("bool null")
        << u"overlay_set_locked"_s << QByteArray(R"({"locked":null})") << u"bool"_s << u"locked"_s
        << u"invalid args `locked` for command `overlay_set_locked`: invalid type: null, expected a boolean"_s;
    QTest::addRow("missing required")
        << u"session_save"_s << QByteArray("{}") << u"string"_s << u"refreshToken"_s
        << u"invalid args `refreshToken` for command `session_save`: command session_save missing required key refreshToken"_s;
    QTest::addRow("string given a number")
        << u"session_save"_s << QByteArray(R"({"refreshToken":3})") << u"string"_s << u"refreshToken"_s
        << u"invalid args `refreshToken` for command `session_save`: invalid type: integer `3`, expected a string"_s;
    QTest::addRow("enum outside the set")
        << u"player_command"_s << QByteArray(R"({"source":"radio"})") << u"source"_s << u"source"_s
        << u"invalid args `source` for command `player_command`: unknown variant `radio`, expected one of `music`, `spotify`, `demo`"_s;
    QTest::addRow("optional absent") << u"player_command"_s << QByteArray(R"({})") << u"optional"_s << u"position"_s
                                     << QString();
    QTest::addRow("optional null") << u"player_command"_s << QByteArray(R"({"position":null})") << u"optional"_s
                                   << u"position"_s << QString();
    QTest::addRow("optional wrong type")
        << u"player_command"_s << QByteArray(R"({"position":"12"})") << u"optional"_s << u"position"_s
        << u"invalid args `position` for command `player_command`: invalid type: string \"12\", expected f64"_s;
    QTest::addRow("extra keys ignored") << u"demo_set"_s << QByteArray(R"({"on":false,"other":1})") << u"bool"_s
                                        << u"on"_s << QString();
    QTest::addRow("arguments not an object")
        << u"demo_set"_s << QByteArray("[true]") << u"bool"_s << u"on"_s
        << u"invalid args `on` for command `demo_set`: command demo_set missing required key on"_s;
}

void TestArgs::decoding()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, args);
    QFETCH(QString, reader);
    QFETCH(QString, key);
    QFETCH(QString, error);

    const vell::Json json = vell::parseJson(args);
    Args a(command, json);
    const QByteArray k = key.toUtf8();
    bool gotValue = false;
    if (reader == u"bool")
        gotValue = a.boolean(k.constData()).has_value();
    else if (reader == u"string")
        gotValue = a.string(k.constData()).has_value();
    else if (reader == u"source")
        gotValue = a.oneOf(k.constData(), { u"music"_s, u"spotify"_s, u"demo"_s }).has_value();
    else if (reader == u"optional")
        gotValue = a.optionalNumber(k.constData()).has_value();
    QCOMPARE(a.error(), error);
    QCOMPARE(a.ok(), error.isEmpty());
    if (!error.isEmpty())
        QVERIFY(!gotValue);
}

void TestArgs::nestedLabels_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("hasTitle");

    QTest::addRow("all four, no title") << QByteArray(
        R"({"labels":{"show":"a","overlay":"b","lock":"c {keys}","quit":"d"}})")
                                        << QString() << false;
    QTest::addRow("with title") << QByteArray(
        R"({"labels":{"show":"a","overlay":"b","lock":"c","quit":"d","overlayTitle":"t"}})")
                                << QString() << true;
    QTest::addRow("lock missing") << QByteArray(R"({"labels":{"show":"a","overlay":"b","quit":"d"}})")
                                  << u"invalid args `labels` for command `tray_set_labels`: missing field `lock`"_s
                                  << false;
    QTest::addRow("labels missing")
        << QByteArray(R"({})")
        << u"invalid args `labels` for command `tray_set_labels`: command tray_set_labels missing required key labels"_s
        << false;
    QTest::addRow("labels not an object")
        << QByteArray(R"({"labels":"x"})")
        << u"invalid args `labels` for command `tray_set_labels`: invalid type: string \"x\", expected struct"_s
        << false;
    QTest::addRow("field of wrong type")
        << QByteArray(R"({"labels":{"show":1,"overlay":"b","lock":"c","quit":"d"}})")
        << u"invalid args `labels` for command `tray_set_labels`: invalid type: integer `1`, expected a string"_s
        << false;
}

void TestArgs::nestedLabels()
{
    QFETCH(QByteArray, args);
    QFETCH(QString, error);
    QFETCH(bool, hasTitle);

    const vell::Json json = vell::parseJson(args);
    Args a(u"tray_set_labels"_s, json);
    Args labels = a.object("labels");
    const auto show = labels.field("show");
    const auto overlay = labels.field("overlay");
    const auto lock = labels.field("lock");
    const auto quit = labels.field("quit");
    const auto title = labels.optionalField("overlayTitle");
    QCOMPARE(a.error(), error);
    if (error.isEmpty()) {
        QVERIFY(show && overlay && lock && quit);
        QCOMPARE(title.has_value(), hasTitle);
    }
}

void TestArgs::unknownCommand()
{
    vell::backend::CommandTable table;
    table.addSync(u"overlay_status"_s, [](const Json &) { return vell::Reply::success(Json::object()); });
    const vell::Reply reply = table.dispatchBlocking(u"overlay_statu"_s, Json::object());
    QVERIFY(!reply.ok);
    QCOMPARE(reply.error, u"Command overlay_statu not found"_s);
    // Names are exact and case-sensitive.
    QCOMPARE(table.dispatchBlocking(u"Overlay_status"_s, Json::object()).error, u"Command Overlay_status not found"_s);
    QVERIFY(table.dispatchBlocking(u"overlay_status"_s, Json::object()).ok);
}

void TestArgs::deepArgumentIsRefused()
{
    vell::backend::CommandTable table;
    int runs = 0;
    table.addSync(u"demo_set"_s, [&](const Json &) {
        ++runs;
        return vell::Reply::success();
    });
    Json deep = 0;
    for (int i = 0; i < 60000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    // Built last: growing an object copies its members, so a deep one must not be there yet.
    Json args = Json::object();
    args["on"] = true;
    args["x"] = std::move(deep);
    const vell::Reply reply = table.dispatchBlocking(u"demo_set"_s, std::move(args));
    QCOMPARE(reply.error, u"invalid args `x` for command `demo_set`: recursion limit exceeded"_s);
    QCOMPARE(runs, 0);
    // Ordinary nesting passes.
    QVERIFY(table.dispatchBlocking(u"demo_set"_s, Json::parse(R"({"on":true,"labels":{"a":[[1]]}})")).ok);
    QCOMPARE(runs, 1);
}

// An asynchronous command's reply may come after the reply to a later synchronous one.
void TestArgs::asyncRepliesMayOvertake()
{
    vell::backend::CommandTable table;
    QSemaphore release;
    table.addAsync(u"now_playing"_s, [&](Json) -> QCoro::Task<vell::Reply> {
        co_return co_await table.runOnWorker([&] {
            release.acquire();
            return vell::Reply::success(u8"late");
        });
    });
    table.addSync(u"main_show"_s, [](const Json &) { return vell::Reply::success(); });

    QStringList order;
    auto slow = table.dispatch(u"now_playing"_s, Json::object());
    slow.then([&](vell::Reply) { order << u"now_playing"_s; });
    auto quick = table.dispatch(u"main_show"_s, Json::object());
    quick.then([&](vell::Reply) { order << u"main_show"_s; });
    release.release();
    QTRY_COMPARE(order, (QStringList { u"main_show"_s, u"now_playing"_s }));
}

QTEST_GUILESS_MAIN(TestArgs)
#include "tst_args.moc"
