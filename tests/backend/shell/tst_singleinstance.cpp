// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/backend.h"
#include "backend/shell/launchmessage.h"
#include "backend/shell/singleinstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QLocalSocket>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Deadlines for an owner that is expected to answer: long, since a loaded machine may take
// seconds to schedule a process that has just been resumed.
constexpr int AnswerMs = 10000;
// How long a launch tries a stopped owner before it gives up.
constexpr int GiveUpMs = 800;

// How long a launched helper may take, start-up included.
constexpr int ChildMs = AnswerMs + 20000;

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchHandsOverItsLinks();
    void socketIsPrivate();
    void staleSocketIsReplaced();
    void stoppedOwnerKeepsTheName();
    void idleConnectionsAreClosedAndBounded();
    void busyOwnerStillTakesALaunch();
    void launchMessages_data();
    void launchMessages();
    void undeliveredMessageIsNotAcknowledged_data();
    void undeliveredMessageIsNotAcknowledged();
    void deepLinksOfALaunch();
    void deepLinkEventCarriesOnlyOurSchemes();

private:
    QTemporaryDir m_dir;
};

// The first instance is this process; the second is a real child process.
void TestSingleInstance::secondLaunchHandsOverItsLinks()
{
    const QString name = m_dir.filePath(u"a.sock"_s);
    vell::backend::SingleInstance first(name);
    QVERIFY(first.listen());
    QSignalSpy spy(&first, &vell::backend::SingleInstance::activated);

    QProcess second;
    second.start(QCoreApplication::applicationFilePath(),
        { u"--second"_s, name, u"mabblevell://auth/apple?code=1"_s, u"mabblevell://x"_s });
    // The first instance answers from its event loop, so wait with the loop running.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, ChildMs);
    QCOMPARE(second.exitCode(), 0); // handed over

    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(
        spy.at(0).at(0).toStringList(), (QStringList { u"mabblevell://auth/apple?code=1"_s, u"mabblevell://x"_s }));

    // A plain re-launch still reaches the first instance (it shows the main window).
    QProcess third;
    third.start(QCoreApplication::applicationFilePath(), { u"--second"_s, name });
    QTRY_COMPARE_WITH_TIMEOUT(third.state(), QProcess::NotRunning, ChildMs);
    QCOMPARE(third.exitCode(), 0);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toStringList(), QStringList());
}

void TestSingleInstance::socketIsPrivate()
{
    const QString name = m_dir.filePath(u"b.sock"_s);
    vell::backend::SingleInstance first(name);
    QVERIFY(first.listen());
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0077, 0u);
}

void TestSingleInstance::staleSocketIsReplaced()
{
    const QString name = m_dir.filePath(u"c.sock"_s);
    {
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    vell::backend::SingleInstance first(name);
    QVERIFY(first.listen());
    vell::backend::SingleInstance other(name);
    QVERIFY(!other.listen());
}

namespace {

// 0: handed over, 1: a live owner did not answer within `timeoutMs`, 2: became the owner.
int launch(const QString &name, int timeoutMs)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), { u"--start"_s, name, QString::number(timeoutMs) });
    if (!p.waitForFinished(timeoutMs + ChildMs))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace

// Two launches with the first one stopped (SIGSTOP, a debugger): the second neither runs as a
// second instance nor deletes the socket; once the first resumes it answers; after kill -9 the
// stale socket is taken over.
void TestSingleInstance::stoppedOwnerKeepsTheName()
{
    const QString name = m_dir.filePath(u"d.sock"_s);
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(), { u"--own"_s, name });
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("owner"));

    ::kill(pid_t(first.processId()), SIGSTOP);
    QCOMPARE(launch(name, GiveUpMs), 1);
    QCOMPARE(launch(name, GiveUpMs), 1);
    QVERIFY(QFile::exists(name));

    ::kill(pid_t(first.processId()), SIGCONT);
    QCOMPARE(launch(name, AnswerMs), 0);

    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(5000));
    QVERIFY(QFile::exists(name)); // stale
    QCOMPARE(launch(name, GiveUpMs), 2);
}

void TestSingleInstance::idleConnectionsAreClosedAndBounded()
{
    using vell::backend::SingleInstance;
    const QString name = m_dir.filePath(u"e.sock"_s);
    SingleInstance first(name);
    QVERIFY(first.listen());
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 3 * SingleInstance::MaxConnections; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(name);
    }
    QTRY_VERIFY(first.connectionCount() > 0);
    QTest::qWait(200);
    QVERIFY(first.connectionCount() <= SingleInstance::MaxConnections);
    // None of them says anything: each is dropped after the idle time.
    QTRY_COMPARE_WITH_TIMEOUT(first.connectionCount(), 0, SingleInstance::IdleTimeoutMs + 3000);
    for (const auto &c : clients)
        QTRY_COMPARE(c->state(), QLocalSocket::UnconnectedState);
    // And the instance still serves a launch.
    QSignalSpy spy(&first, &SingleInstance::activated);
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), { u"--second"_s, name, u"mabblevell://y"_s });
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, ChildMs);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE(spy.count(), 1);
}

// Idle connections fill every place of a running instance: a launch that finds it full tries
// again and gets through once they time out.
void TestSingleInstance::busyOwnerStillTakesALaunch()
{
    using vell::backend::SingleInstance;
    const QString name = m_dir.filePath(u"busy.sock"_s);
    SingleInstance first(name);
    QVERIFY(first.listen());
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < SingleInstance::MaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(name);
    }
    QTRY_COMPARE(first.connectionCount(), SingleInstance::MaxConnections);
    QSignalSpy spy(&first, &SingleInstance::activated);
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), { u"--start"_s, name, QString::number(AnswerMs) });
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, ChildMs);
    QCOMPARE(second.exitCode(), 0); // handed over, not "unreachable"
    QTRY_COMPARE(spy.count(), 1);
}

void TestSingleInstance::launchMessages_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QStringList>("urls");
    const QStringList none;
    QTest::newRow("links") << QByteArray("{\"urls\":[\"mabblevell://a\",\"mabblevell://b\"]}\n") << true
                           << QStringList { u"mabblevell://a"_s, u"mabblevell://b"_s };
    QTest::newRow("a plain re-launch") << QByteArray("{\"urls\":[]}\n") << true << none;
    QTest::newRow("no urls field") << QByteArray("{}") << true << none;
    QTest::newRow("urls not a list") << QByteArray("{\"urls\":\"mabblevell://a\"}\n") << false << none;
    QTest::newRow("a url that is no text") << QByteArray("{\"urls\":[\"mabblevell://a\",7]}\n") << false << none;
    QTest::newRow("not an object") << QByteArray("[\"mabblevell://a\"]\n") << false << none;
    QTest::newRow("not JSON") << QByteArray("ok\n") << false << none;
    QTest::newRow("two lines") << QByteArray("{}\n{}\n") << false << none;
    QTest::newRow("empty") << QByteArray("\n") << false << none;
    const QString longUrl = u"mabblevell://x/"_s + QString(64 * 1024, u'a');
    QTest::newRow("past the bound") << QByteArray("{\"urls\":[\"" + longUrl.toLatin1() + "\"]}\n") << false << none;
}

void TestSingleInstance::launchMessages()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, delivered);
    QFETCH(QStringList, urls);
    const auto parsed = vell::backend::parseLaunchMessage(line);
    QCOMPARE(bool(parsed), delivered);
    if (parsed)
        QCOMPARE(*parsed, urls);
}

void TestSingleInstance::undeliveredMessageIsNotAcknowledged_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("answer");
    const auto urlsOf = [](qsizetype size) -> QByteArray {
        return QByteArray("{\"urls\":[\"mabblevell://x/") + QByteArray(size, 'a') + "\"]}\n";
    };
    QTest::newRow("within the bound") << urlsOf(60 * 1024) << QByteArray("ok\n");
    QTest::newRow("one line past the bound") << urlsOf(64 * 1024) << QByteArray("refused\n");
    QTest::newRow("a megabyte without a line feed") << QByteArray(1 << 20, 'a') << QByteArray("refused\n");
    QTest::newRow("not a launch message") << QByteArray("[1]\n") << QByteArray("refused\n");
}

// Whatever a client sends, "ok" comes back only for a message that was delivered.
void TestSingleInstance::undeliveredMessageIsNotAcknowledged()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, answer);
    using vell::backend::SingleInstance;
    const QString name = m_dir.filePath(u"big.sock"_s);
    SingleInstance first(name);
    QVERIFY(first.listen());
    QSignalSpy spy(&first, &SingleInstance::activated);
    QLocalSocket client;
    client.connectToServer(name);
    QVERIFY(client.waitForConnected(AnswerMs));
    client.write(message);
    QByteArray received;
    connect(&client, &QLocalSocket::readyRead, &client, [&] { received += client.readAll(); });
    QTRY_VERIFY_WITH_TIMEOUT(received.endsWith('\n') || client.state() == QLocalSocket::UnconnectedState, AnswerMs);
    received += client.readAll();
    QCOMPARE(received, answer);
    QCOMPARE(spy.count(), answer == "ok\n" ? 1 : 0);
    // A launch with more links than a message may carry is refused before it is sent.
    QVERIFY(!vell::backend::launchMessage({ u"mabblevell://x/"_s + QString(64 * 1024, u'a') }));
}

void TestSingleInstance::deepLinksOfALaunch()
{
    const QStringList schemes { u"mabblevell"_s, u"com.googleusercontent.apps.1-abc"_s };
    const QStringList args { u"--flag"_s, u"mabblevell://auth/apple"_s, u"https://example.com"_s,
        u"com.googleusercontent.apps.1-abc:/oauth?code=2"_s, u"not a url"_s };
    QCOMPARE(vell::backend::SingleInstance::deepLinks(args, schemes),
        (QStringList { u"mabblevell://auth/apple"_s, u"com.googleusercontent.apps.1-abc:/oauth?code=2"_s }));
}

void TestSingleInstance::deepLinkEventCarriesOnlyOurSchemes()
{
    vell::backend::Backend backend(vell::Deployment::production());
    QSignalSpy spy(&backend.events(), &vell::backend::EventBus::delivered);
    backend.deliverDeepLinks({ u"file:///etc/passwd"_s });
    QCOMPARE(spy.count(), 0);
    const QString google = backend.deployment().googleScheme() + u":/oauthredirect?code=1"_s;
    backend.deliverDeepLinks({ u"mabblevell://auth/apple"_s, u"javascript:alert(1)"_s, google });
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), u"vell:deep-link"_s);
    const auto payload = spy.at(0).at(2).value<vell::Json>();
    QVERIFY(payload == (vell::Json::array({ "mabblevell://auth/apple", vell::toStd(google) })));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--second") == 0) {
        QStringList urls;
        for (int i = 3; i < argc; ++i)
            urls << QString::fromLocal8Bit(argv[i]);
        vell::backend::SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        return instance.forwardToRunning(urls, AnswerMs) ? 0 : 1;
    }
    if (argc >= 3 && qstrcmp(argv[1], "--own") == 0) {
        vell::backend::SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        if (!instance.listen())
            return 3;
        std::printf("owner\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (argc >= 4 && qstrcmp(argv[1], "--start") == 0) {
        vell::backend::SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        switch (instance.start({}, std::atoi(argv[3]))) {
        case vell::backend::SingleInstance::Outcome::HandedOver:
            return 0;
        case vell::backend::SingleInstance::Outcome::Unreachable:
            return 1;
        case vell::backend::SingleInstance::Outcome::Owner:
            return 2;
        }
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
