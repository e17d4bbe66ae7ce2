// SPDX-License-Identifier: GPL-3.0-or-later
// The backend's own command table as the interface reaches it: names, argument decoding, results
// and their key order, and which replies may overtake which. The session bus is pointed at
// nothing before anything connects, so no player and no credential store of the user can answer.
#include "backend/now_playing/playerservice.h"
#include "backend/session/deviceinfo.h"
#include "backend/shell/backend.h"
#include "backend/shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;
using vell::Json;
using vell::Reply;
using vell::backend::Backend;

namespace {

Json json(const QByteArray &text)
{
    const Json value = vell::parseJson(text);
    Q_ASSERT(!value.is_discarded());
    return value;
}

QString dump(const Json &value)
{
    return QString::fromStdString(vell::dumpJson(value));
}

struct Outcome {
    Reply reply;
    bool immediate = false; // replied before the event loop ran again
};

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

public:
    ~TestDispatch() override;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void names();
    void decoding_data();
    void decoding();
    void refusedWindowCommandsChangeNothing();
    void playerCommandDrivesDemo();
    void trayLabels();
    void resultKeyOrder();
    void syncReplyOvertakesWorkers();

private:
    Outcome call(const QString &name, const Json &args);
    QList<Json> overlayEvents(const QSignalSpy &spy) const;

    std::unique_ptr<Backend> m_backend;
};

TestDispatch::~TestDispatch() = default;

void TestDispatch::initTestCase()
{
    m_backend = std::make_unique<Backend>(vell::Deployment::production());
    // As the program starts: the tray is built and the window commands are wired to it.
    QCOMPARE(m_backend->setUp(), QString());
    QVERIFY(m_backend->tray());
}

void TestDispatch::cleanupTestCase()
{
    m_backend.reset();
}

Outcome TestDispatch::call(const QString &name, const Json &args)
{
    auto task = m_backend->commands().dispatch(name, args);
    const bool immediate = task.isReady();
    return { QCoro::waitFor(std::move(task)), immediate };
}

QList<Json> TestDispatch::overlayEvents(const QSignalSpy &spy) const
{
    QList<Json> payloads;
    for (const QList<QVariant> &args : spy) {
        if (args.at(1).toString() == u"vell:overlay")
            payloads << args.at(2).value<Json>();
    }
    return payloads;
}

void TestDispatch::names()
{
    const QStringList expected { u"app_quit"_s, u"demo_set"_s, u"device_info"_s, u"main_show"_s, u"now_playing"_s,
        u"overlay_set_locked"_s, u"overlay_set_visible"_s, u"overlay_status"_s, u"player_command"_s, u"session_clear"_s,
        u"session_load"_s, u"session_save"_s, u"tray_set_labels"_s };
    QCOMPARE(m_backend->commands().names(), expected);
}

// Every row leaves the backend as it found it (demo off, overlay hidden and unlocked), so rows
// do not depend on each other. An empty `error` expects success with `result`.
void TestDispatch::decoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("result");

    const auto missing = [](const QString &key, const QString &name) {
        return u"invalid args `%1` for command `%2`: command %2 missing required key %1"_s.arg(key, name);
    };
    const auto invalid = [](const QString &key, const QString &name, const QString &reason) {
        return u"invalid args `%1` for command `%2`: %3"_s.arg(key, name, reason);
    };

    QTest::addRow("unknown name") << u"nope"_s << QByteArray("{}") << u"Command nope not found"_s << QByteArray();
    QTest::addRow("names are case-sensitive")
        << u"Main_show"_s << QByteArray("{}") << u"Command Main_show not found"_s << QByteArray();
    QTest::addRow("near miss") << u"overlay_statu"_s << QByteArray("{}") << u"Command overlay_statu not found"_s
                               << QByteArray();

    // Booleans.
    for (const QString &name : { u"overlay_set_visible"_s, u"overlay_set_locked"_s, u"demo_set"_s }) {
        const QString key = name == u"demo_set" ? u"on"_s : name.mid(name.lastIndexOf(u'_') + 1);
        const QByteArray k = key.toUtf8();
        QTest::addRow("%s: key missing", qPrintable(name))
            << name << QByteArray("{}") << missing(key, name) << QByteArray();
        QTest::addRow("%s: string", qPrintable(name))
            << name << QByteArray("{\"" + k + "\":\"x\"}")
            << invalid(key, name, u"invalid type: string \"x\", expected a boolean"_s) << QByteArray();
        QTest::addRow("%s: null", qPrintable(name))
            << name << QByteArray("{\"" + k + "\":null}")
            << invalid(key, name, u"invalid type: null, expected a boolean"_s) << QByteArray();
        QTest::addRow("%s: integer", qPrintable(name))
            << name << QByteArray("{\"" + k + "\":0}")
            << invalid(key, name, u"invalid type: integer `0`, expected a boolean"_s) << QByteArray();
        QTest::addRow("%s: false, extra keys ignored", qPrintable(name))
            << name << QByteArray("{\"" + k + "\":false,\"other\":[1,2],\"more\":{}}") << QString()
            << QByteArray("null");
        QTest::addRow("%s: arguments not an object", qPrintable(name))
            << name << QByteArray("[false]") << missing(key, name) << QByteArray();
    }

    // player_command: two enumerations and an optional number. Source "demo" with the demo off
    // changes nothing and never reaches a real player.
    const QString pc = u"player_command"_s;
    QTest::addRow("player_command: nothing") << pc << QByteArray("{}") << missing(u"source"_s, pc) << QByteArray();
    QTest::addRow("player_command: no action")
        << pc << QByteArray(R"({"source":"demo"})") << missing(u"action"_s, pc) << QByteArray();
    QTest::addRow("player_command: unknown source")
        << pc << QByteArray(R"({"source":"radio","action":"next"})")
        << invalid(u"source"_s, pc, u"unknown variant `radio`, expected one of `music`, `spotify`, `demo`"_s)
        << QByteArray();
    QTest::addRow("player_command: source in capitals")
        << pc << QByteArray(R"({"source":"Demo","action":"next"})")
        << invalid(u"source"_s, pc, u"unknown variant `Demo`, expected one of `music`, `spotify`, `demo`"_s)
        << QByteArray();
    QTest::addRow("player_command: source not a string")
        << pc << QByteArray(R"({"source":1,"action":"next"})")
        << invalid(u"source"_s, pc, u"invalid type: integer `1`, expected a string"_s) << QByteArray();
    QTest::addRow("player_command: first bad key is reported")
        << pc << QByteArray(R"({"source":"radio","action":"stop","position":"x"})")
        << invalid(u"source"_s, pc, u"unknown variant `radio`, expected one of `music`, `spotify`, `demo`"_s)
        << QByteArray();
    QTest::addRow("player_command: unknown action")
        << pc << QByteArray(R"({"source":"demo","action":"stop"})")
        << invalid(
               u"action"_s, pc, u"unknown variant `stop`, expected one of `playpause`, `next`, `previous`, `seek`"_s)
        << QByteArray();
    QTest::addRow("player_command: position a string")
        << pc << QByteArray(R"({"source":"demo","action":"seek","position":"12"})")
        << invalid(u"position"_s, pc, u"invalid type: string \"12\", expected f64"_s) << QByteArray();
    QTest::addRow("player_command: position a boolean")
        << pc << QByteArray(R"({"source":"demo","action":"seek","position":true})")
        << invalid(u"position"_s, pc, u"invalid type: boolean `true`, expected f64"_s) << QByteArray();
    QTest::addRow("player_command: playpause without position")
        << pc << QByteArray(R"({"source":"demo","action":"playpause"})") << QString() << QByteArray("null");
    QTest::addRow("player_command: position null is absent")
        << pc << QByteArray(R"({"source":"demo","action":"seek","position":null})") << QString() << QByteArray("null");
    QTest::addRow("player_command: integer position")
        << pc << QByteArray(R"({"source":"demo","action":"seek","position":12,"speed":2})") << QString()
        << QByteArray("null");

    // tray_set_labels: one object with four required strings and an optional title.
    const QString tl = u"tray_set_labels"_s;
    QTest::addRow("tray_set_labels: no labels") << tl << QByteArray("{}") << missing(u"labels"_s, tl) << QByteArray();
    QTest::addRow("tray_set_labels: labels not an object")
        << tl << QByteArray(R"({"labels":"x"})")
        << invalid(u"labels"_s, tl, u"invalid type: string \"x\", expected struct"_s) << QByteArray();
    QTest::addRow("tray_set_labels: no lock") << tl << QByteArray(R"({"labels":{"show":"S","overlay":"O","quit":"Q"}})")
                                              << invalid(u"labels"_s, tl, u"missing field `lock`"_s) << QByteArray();
    QTest::addRow("tray_set_labels: quit a number")
        << tl << QByteArray(R"({"labels":{"show":"S","overlay":"O","lock":"L","quit":7}})")
        << invalid(u"labels"_s, tl, u"invalid type: integer `7`, expected a string"_s) << QByteArray();
    QTest::addRow("tray_set_labels: title a number")
        << tl << QByteArray(R"({"labels":{"show":"S","overlay":"O","lock":"L","quit":"Q","overlayTitle":1}})")
        << invalid(u"labels"_s, tl, u"invalid type: integer `1`, expected a string"_s) << QByteArray();

    // session_save is refused while decoding, before the credential store is asked.
    const QString ss = u"session_save"_s;
    QTest::addRow("session_save: empty") << ss << QByteArray("{}") << missing(u"refreshToken"_s, ss) << QByteArray();
    QTest::addRow("session_save: other casing") << ss << QByteArray(R"({"refresh_token":"t","RefreshToken":"t"})")
                                                << missing(u"refreshToken"_s, ss) << QByteArray();
    QTest::addRow("session_save: null") << ss << QByteArray(R"({"refreshToken":null})")
                                        << invalid(u"refreshToken"_s, ss, u"invalid type: null, expected a string"_s)
                                        << QByteArray();
    QTest::addRow("session_save: object")
        << ss << QByteArray(R"({"refreshToken":{"t":1}})")
        << invalid(u"refreshToken"_s, ss, u"invalid type: map, expected a string"_s) << QByteArray();

    // Commands without arguments ignore whatever object they get.
    QTest::addRow("main_show ignores keys")
        << u"main_show"_s << QByteArray(R"({"visible":true})") << QString() << QByteArray("null");
    QTest::addRow("overlay_status ignores keys")
        << u"overlay_status"_s << QByteArray(R"({"visible":true,"locked":"x"})") << QString()
        << QByteArray(R"({"visible":false,"locked":false})");
    QTest::addRow("now_playing ignores keys") << u"now_playing"_s << QByteArray(R"({"source":"radio"})") << QString()
                                              << QByteArray(R"({"track":null,"denied":[],"supported":true})");
}

void TestDispatch::decoding()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, args);
    QFETCH(QString, error);
    QFETCH(QByteArray, result);

    const Outcome out = call(name, json(args));
    QCOMPARE(out.reply.error, error);
    QCOMPARE(out.reply.ok, error.isEmpty());
    if (error.isEmpty())
        QCOMPARE(dump(out.reply.value), QString::fromUtf8(result));
    else
        QVERIFY(out.reply.value.is_null());
    // A refusal never waits for a worker or a store.
    if (!error.isEmpty())
        QVERIFY(out.immediate);
    QVERIFY(!m_backend->players().demo().isOn());
    QCOMPARE(m_backend->overlay().readOverlayStatus(), vell::backend::OverlayStatus {});
}

void TestDispatch::refusedWindowCommandsChangeNothing()
{
    QSignalSpy spy(&m_backend->events(), &vell::backend::EventBus::delivered);
    QAction *lockItem = m_backend->tray()->item(u"lock"_s);
    QVERIFY(lockItem);

    QVERIFY(!call(u"overlay_set_locked"_s, json(R"({"locked":"yes"})")).reply.ok);
    QVERIFY(!call(u"overlay_set_visible"_s, json(R"({"visible":"x"})")).reply.ok);
    QVERIFY(!m_backend->overlay().locked());
    QVERIFY(overlayEvents(spy).isEmpty());

    // The accepted form publishes once, and the tray and overlay_status follow.
    const Outcome locked = call(u"overlay_set_locked"_s, json(R"({"locked":true})"));
    QVERIFY(locked.reply.ok);
    QVERIFY(locked.immediate);
    QVERIFY(locked.reply.value.is_null());
    const QList<Json> events = overlayEvents(spy);
    QCOMPARE(events.size(), 1);
    QCOMPARE(dump(events.first()), uR"({"visible":false,"locked":true})"_s);
    QVERIFY(lockItem->isChecked());
    QCOMPARE(dump(call(u"overlay_status"_s, Json::object()).reply.value), uR"({"visible":false,"locked":true})"_s);

    QVERIFY(call(u"overlay_set_locked"_s, json(R"({"locked":false})")).reply.ok);
    QVERIFY(!lockItem->isChecked());
    QVERIFY(!m_backend->overlay().locked());
}

// The decoded source, action and position reach the demo player unchanged; refusals leave it.
void TestDispatch::playerCommandDrivesDemo()
{
    const vell::backend::DemoPlayer &demo = m_backend->players().demo();
    const auto command = [this](const char *args) { return call(u"player_command"_s, json(args)).reply; };

    QVERIFY(call(u"demo_set"_s, json(R"({"on":true})")).reply.ok);
    QVERIFY(demo.isOn());
    QVERIFY(demo.state().playing);

    QVERIFY(command(R"({"source":"demo","action":"playpause"})").ok);
    QVERIFY(!demo.state().playing);
    QVERIFY(command(R"({"source":"demo","action":"seek","position":30.5})").ok);
    QCOMPARE(demo.state().base, 30.5);
    // Null is no position: the seek does nothing and is no error.
    QVERIFY(command(R"({"source":"demo","action":"seek","position":null})").ok);
    QCOMPARE(demo.state().base, 30.5);
    QVERIFY(!command(R"({"source":"demo","action":"seek","position":"10"})").ok);
    QVERIFY(!command(R"({"source":"demo","action":"rewind","position":10})").ok);
    QCOMPARE(demo.state().base, 30.5);
    QVERIFY(!demo.state().playing);

    const Reply report = call(u"now_playing"_s, Json::object()).reply;
    QVERIFY(report.ok);
    const Json &track = report.value["track"];
    QCOMPARE(QString::fromStdString(track["source"].get<std::string>()), u"demo"_s);
    QCOMPARE(track["position"].get<double>(), 30.5);
    QCOMPARE(track["playing"].get<bool>(), false);

    QVERIFY(call(u"demo_set"_s, json(R"({"on":false})")).reply.ok);
    QVERIFY(!demo.isOn());
    QVERIFY(call(u"now_playing"_s, Json::object()).reply.value["track"].is_null());
}

void TestDispatch::trayLabels()
{
    vell::backend::Tray *tray = m_backend->tray();
    // A bare window stands for the overlay, so its title can be read; it is never shown.
    QWindow overlay;
    overlay.setTitle(u"before"_s);
    m_backend->overlay().setOverlayWindow(&overlay);
    const auto texts = [tray] {
        QStringList list;
        for (const char *id : { "show", "overlay", "lock", "quit" })
            list << tray->item(QString::fromLatin1(id))->text();
        return list;
    };
    const auto labels = [this](const char *args) { return call(u"tray_set_labels"_s, json(args)); };

    const Outcome titled
        = labels(R"({"labels":{"show":"S1","overlay":"O1","lock":"L1","quit":"Q1","overlayTitle":"T1"}})");
    QVERIFY(titled.reply.ok);
    QVERIFY(titled.immediate);
    QVERIFY(titled.reply.value.is_null());
    const QStringList first { u"S1"_s, u"O1"_s, vell::backend::lockLabel(u"L1"_s), u"Q1"_s };
    QCOMPARE(texts(), first);
    QCOMPARE(overlay.title(), u"T1"_s);

    // Without a title: the items change, the overlay keeps its title.
    QVERIFY(labels(R"({"labels":{"show":"S2","overlay":"O2","lock":"L2 {keys}","quit":"Q2"}})").reply.ok);
    const QStringList second { u"S2"_s, u"O2"_s, vell::backend::lockLabel(u"L2 {keys}"_s), u"Q2"_s };
    QCOMPARE(texts(), second);
    QCOMPARE(overlay.title(), u"T1"_s);

    // Lacking `lock`: refused, and neither the other items nor the title change.
    const Outcome refused = labels(R"({"labels":{"show":"S3","overlay":"O3","quit":"Q3","overlayTitle":"T3"}})");
    QCOMPARE(refused.reply.error, u"invalid args `labels` for command `tray_set_labels`: missing field `lock`"_s);
    QCOMPARE(texts(), second);
    QCOMPARE(overlay.title(), u"T1"_s);

    m_backend->overlay().setOverlayWindow(nullptr);
}

void TestDispatch::resultKeyOrder()
{
    const auto keys = [](const Json &object) {
        QStringList list;
        for (const auto &item : object.items())
            list << QString::fromStdString(item.key());
        return list;
    };

    const Outcome status = call(u"overlay_status"_s, Json::object());
    QVERIFY(status.immediate);
    QCOMPARE(keys(status.reply.value), (QStringList { u"visible"_s, u"locked"_s }));
    QVERIFY(status.reply.value["visible"].is_boolean());
    QVERIFY(status.reply.value["locked"].is_boolean());

    const Outcome device = call(u"device_info"_s, json(R"({"platform":"x"})"));
    QVERIFY(device.immediate);
    QCOMPARE(keys(device.reply.value), (QStringList { u"name"_s, u"platform"_s }));
    QVERIFY(!device.reply.value["name"].get<std::string>().empty());
    QCOMPARE(
        QString::fromStdString(device.reply.value["platform"].get<std::string>()), vell::backend::devicePlatform());

    const Outcome report = call(u"now_playing"_s, Json::object());
    QCOMPARE(keys(report.reply.value), (QStringList { u"track"_s, u"denied"_s, u"supported"_s }));
}

// With every worker of the command runtime busy, the probes wait; a later synchronous command
// replies at once, so its reply arrives first.
void TestDispatch::syncReplyOvertakesWorkers()
{
    QThreadPool *pool = m_backend->commands().pool();
    // Shared with the blockers, which may outlive this function when a check fails.
    const auto release = std::make_shared<QSemaphore>();
    const auto busy = std::make_shared<QSemaphore>();
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i) {
        pool->start([release, busy] {
            busy->release();
            release->acquire();
        });
    }
    auto unblock = qScopeGuard([release, workers] { release->release(workers); });
    QVERIFY(busy->tryAcquire(workers, 10000));

    QStringList order;
    auto probe = m_backend->commands().dispatch(u"now_playing"_s, Json::object());
    probe.then([&order](Reply r) { order << (r.ok ? u"now_playing"_s : r.error); });
    auto next = m_backend->commands().dispatch(u"player_command"_s, json(R"({"source":"demo","action":"next"})"));
    next.then([&order](Reply r) { order << (r.ok ? u"player_command"_s : r.error); });
    auto show = m_backend->commands().dispatch(u"main_show"_s, Json::object());
    QVERIFY(show.isReady());
    show.then([&order](Reply r) { order << (r.ok ? u"main_show"_s : r.error); });
    QVERIFY(!probe.isReady());
    QVERIFY(!next.isReady());
    QTest::qWait(50);
    QCOMPARE(order, QStringList { u"main_show"_s });

    unblock.dismiss();
    release->release(workers);
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order.first(), u"main_show"_s);
    QVERIFY(order.contains(u"now_playing"_s));
    QVERIFY(order.contains(u"player_command"_s));
}

int main(int argc, char **argv)
{
    // Before anything asks for the session bus: no player and no credential store can be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vell-tst-dispatch-bus");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDispatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dispatch.moc"
