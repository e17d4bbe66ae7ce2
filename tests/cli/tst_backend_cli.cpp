// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A session bus address where nothing listens: the players and the credential store are out of
// reach, and no bus gets launched on demand.
constexpr char NoBus[] = "unix:path=/nonexistent/vell-tst-backend-cli-bus";

Run run(const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromLatin1(NoBus));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

Run cli(const QStringList &args)
{
    return run(QStringLiteral(VELL_CLI_PATH), args);
}

} // namespace

class TestBackendCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void deviceInfo();
    void nowPlaying_data();
    void nowPlaying();
};

// Exit 0 with compact JSON on stdout, 1 with the command's text on stderr, 2 for usage errors.
void TestBackendCli::command_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    const QString c = u"command"_s;
    QTest::addRow("overlay_status") << QStringList { c, u"overlay_status"_s } << 0
                                    << QByteArray("{\"visible\":false,\"locked\":false}\n") << QByteArray();
    QTest::addRow("overlay_status ignores its arguments")
        << QStringList { c, u"overlay_status"_s, uR"({ "visible": true })"_s } << 0
        << QByteArray("{\"visible\":false,\"locked\":false}\n") << QByteArray();
    QTest::addRow("demo_set") << QStringList { c, u"demo_set"_s, uR"({"on":false})"_s } << 0 << QByteArray("null\n")
                              << QByteArray();
    QTest::addRow("overlay_set_locked") << QStringList { c, u"overlay_set_locked"_s, uR"({"locked":true})"_s } << 0
                                        << QByteArray("null\n") << QByteArray();
    QTest::addRow("main_show without windows")
        << QStringList { c, u"main_show"_s } << 0 << QByteArray("null\n") << QByteArray();
    QTest::addRow("tray_set_labels without a tray")
        << QStringList { c, u"tray_set_labels"_s, uR"({"labels":{"show":"a","overlay":"b","lock":"c","quit":"d"}})"_s }
        << 0 << QByteArray("null\n") << QByteArray();
    QTest::addRow("player_command for the demo")
        << QStringList { c, u"player_command"_s, uR"({"source":"demo","action":"seek","position":null})"_s } << 0
        << QByteArray("null\n") << QByteArray();
    QTest::addRow("now_playing without players")
        << QStringList { c, u"now_playing"_s } << 0 << QByteArray("{\"track\":null,\"denied\":[],\"supported\":true}\n")
        << QByteArray();

    QTest::addRow("unknown command") << QStringList { c, u"nope"_s } << 1 << QByteArray()
                                     << QByteArray("Command nope not found\n");
    QTest::addRow("boolean given a string")
        << QStringList { c, u"overlay_set_visible"_s, uR"({"visible":"x"})"_s } << 1 << QByteArray()
        << QByteArray("invalid args `visible` for command `overlay_set_visible`: invalid type: string \"x\", expected "
                      "a boolean\n");
    QTest::addRow("required key missing")
        << QStringList { c, u"session_save"_s, u"{}"_s } << 1 << QByteArray()
        << QByteArray("invalid args `refreshToken` for command `session_save`: command session_save missing required "
                      "key refreshToken\n");
    QTest::addRow("labels without lock") << QStringList {
        c, u"tray_set_labels"_s, uR"({"labels":{"show":"a","overlay":"b","quit":"d"}})"_s
    } << 1 << QByteArray() << QByteArray("invalid args `labels` for command `tray_set_labels`: missing field `lock`\n");
    QTest::addRow("source outside the three")
        << QStringList { c, u"player_command"_s, uR"({"source":"radio","action":"next"})"_s } << 1 << QByteArray()
        << QByteArray("invalid args `source` for command `player_command`: unknown variant `radio`, expected one of "
                      "`music`, `spotify`, `demo`\n");

    const QByteArray usage("usage: mabble-vell-cli command NAME [JSON-ARGS]\n");
    QTest::addRow("no name") << QStringList { c } << 2 << QByteArray() << usage;
    QTest::addRow("too many words") << QStringList { c, u"demo_set"_s, u"{}"_s, u"{}"_s } << 2 << QByteArray() << usage;
    QTest::addRow("arguments an array") << QStringList { c, u"demo_set"_s, u"[true]"_s } << 2 << QByteArray()
                                        << QByteArray("JSON-ARGS must be a JSON object: [true]\n");
    QTest::addRow("arguments not JSON") << QStringList { c, u"demo_set"_s, uR"({"on":)"_s } << 2 << QByteArray()
                                        << QByteArray("JSON-ARGS must be a JSON object: {\"on\":\n");
    QTest::addRow("a deep value then a key")
        << QStringList { c, u"demo_set"_s,
               u"{\"x\":"_s + QString(60000, u'[') + QString(60000, u']') + u",\"on\":true}"_s }
        << 2 << QByteArray()
        << QByteArray("JSON-ARGS nests deeper than 64 levels, is larger than 1048576 bytes or has more than 1000 keys "
                      "in one object\n");
    QTest::addRow("arguments a string") << QStringList { c, u"demo_set"_s, uR"("on")"_s } << 2 << QByteArray()
                                        << QByteArray("JSON-ARGS must be a JSON object: \"on\"\n");
}

void TestBackendCli::command()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    const Run r = cli(args);
    QCOMPARE(r.err, err);
    QCOMPARE(r.out, out);
    QCOMPARE(r.code, code);
}

void TestBackendCli::deviceInfo()
{
    const Run r = cli({ u"command"_s, u"device_info"_s });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    QVERIFY(r.out.endsWith('\n'));
    const vell::Json info = vell::parseJson(r.out.trimmed());
    QVERIFY(info.is_object());
    QStringList keys;
    for (const auto &item : info.items())
        keys << QString::fromStdString(item.key());
    QCOMPARE(keys, (QStringList { u"name"_s, u"platform"_s }));
    QVERIFY(info["name"].is_string() && !info["name"].get<std::string>().empty());
    QVERIFY(info["platform"].is_string());
    // Compact: written back, the text is the same.
    QCOMPARE(QByteArray::fromStdString(vell::dumpJson(info)), r.out.trimmed());
}

// Without a bus, and on a private bus where no player is, the report has no track.
void TestBackendCli::nowPlaying_data()
{
    QTest::addColumn<bool>("privateBus");
    QTest::addRow("no session bus") << false;
    QTest::addRow("private empty bus") << true;
}

void TestBackendCli::nowPlaying()
{
    QFETCH(bool, privateBus);

    Run r;
    if (privateBus) {
        const QString session = QStandardPaths::findExecutable(u"dbus-run-session"_s);
        QVERIFY2(!session.isEmpty(), "dbus-run-session is needed (package dbus)");
        // dbus-run-session replaces the address with its own bus.
        r = run(session, { u"--"_s, QStringLiteral(VELL_CLI_PATH), u"now-playing"_s });
    } else {
        r = cli({ u"now-playing"_s });
    }
    // The bus daemon may warn on stderr (an fd limit it cannot raise); the CLI itself says nothing.
    QByteArrayList errors = r.err.split('\n');
    errors.removeIf([](const QByteArray &line) { return line.isEmpty() || line.startsWith("dbus-daemon["); });
    QCOMPARE(errors, QByteArrayList());
    QCOMPARE(r.out, QByteArray("{\"track\":null,\"denied\":[],\"supported\":true}\n"));
    QCOMPARE(r.code, 0);

    const Run extra = cli({ u"now-playing"_s, u"music"_s });
    QCOMPARE(extra.code, 2);
    QCOMPARE(extra.err, QByteArray("usage: mabble-vell-cli now-playing\n"));
}

QTEST_GUILESS_MAIN(TestBackendCli)
#include "tst_backend_cli.moc"
