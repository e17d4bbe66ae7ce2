// SPDX-License-Identifier: GPL-3.0-or-later
// A browser's deep link reaches the waiting flow the way it does for a user: the system starts
// the program a second time with the URL, that launch forwards it to the running instance over
// the single-instance socket and exits, and the backend delivers it to the interface.
#include "backend/shell/backend.h"
#include "backend/shell/singleinstance.h"
#include "fakes/fakeservice.h"
#include "interface/account/browserflows.h"
#include "interface/account/sessionstore.h"
#include "interface/root/interface.h"
#include "interface/shellbridge/shellbridge.h"
#include "interface/storage/keyvaluestore.h"

#include <QApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroNetworkReply>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

// The system browser is not started in a test; the page it would open is recorded.
class RecordingBridge : public ShellBridge
{
public:
    using ShellBridge::ShellBridge;
    bool openExternal(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TestDeepLinkLaunch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchCompletesTheAppleFlow();
};

void TestDeepLinkLaunch::secondLaunchCompletesTheAppleFlow()
{
    fakes::FakeHttpServer server;
    fakes::FakeService service(server);
    QVERIFY(server.start());
    const Deployment deployment = Deployment::loopback(server.origin());
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(u"kv.sqlite3"_s));
    backend::Backend backend(deployment);
    RecordingBridge bridge(&backend, u"main"_s);
    Interface root(&bridge, &store, false, deployment);

    // As the program starts: it becomes the running instance and hands on what later launches bring.
    backend::SingleInstance instance;
    QVERIFY(instance.listen());
    connect(&instance, &backend::SingleInstance::activated, &backend,
        [&backend](const QStringList &urls) { backend.deliverDeepLinks(urls); });

    auto flow = root.browserFlows()->apple(std::make_shared<CancelSignal>());
    QCOMPARE(bridge.opened.size(), 1);
    // What the service's page sends the browser to.
    QNetworkAccessManager nam;
    QNetworkRequest request(bridge.opened.first());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam.get(request);
    QCoro::waitFor(qCoro(reply).waitForFinished());
    const QString link = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    QVERIFY(link.startsWith(u"mabblevell://auth/apple?ticket="_s));

    // The second launch: forwards and exits at once.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"VELL_LOOPBACK_ORIGIN"_s, server.origin().toString());
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VELL_APP), { link });
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 15000);
    QCOMPARE(second.exitCode(), 0);

    const Result<AuthResult> auth = QCoro::waitFor(std::move(flow));
    QVERIFY2(auth, qPrintable(auth ? QString() : auth.failure().message));
    QCOMPARE(stringAt(auth.value().user, "id"), u"u-demo-1"_s);
    QVERIFY(server.paths().contains(u"/api/v1/auth/apple/web/exchange"_s));

    // Taken over, the refresh token lands in the real credential store and nowhere else.
    const QString refresh = auth.value().refreshToken;
    QVERIFY(QCoro::waitFor(root.session()->adopt(auth.value())));
    QCOMPARE(root.session()->status(), u"signedIn"_s);
    QVERIFY(QCoro::waitFor(bridge.loadRefreshToken()).value == Json(toStd(refresh)));
    QFile file(store.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(refresh.toUtf8()));
    const QByteArray printed = second.readAllStandardOutput() + second.readAllStandardError();
    QVERIFY(!printed.contains(refresh.toUtf8()));
    root.session()->logout();
    QTRY_VERIFY(QCoro::waitFor(bridge.loadRefreshToken()).value.is_null());
}

QTEST_MAIN(TestDeepLinkLaunch)
#include "tst_deeplink_launch.moc"
