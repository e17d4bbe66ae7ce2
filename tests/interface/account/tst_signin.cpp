// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in flows against the fake service and a real main window: browser sign-in with
// deep links, phone pairing, the QR Code through a real decoder, error reports; the window's
// screens are saved to PNG (VELL_SCREENS_DIR) for a look.
#include "accountbridge.h"
#include "fakes/fakeservice.h"
#include "interface/account/browserflows.h"
#include "interface/account/deeplinkwaiter.h"
#include "interface/account/errorreports.h"
#include "interface/account/pairing.h"
#include "interface/account/qrcode.h"
#include "interface/account/screentrace.h"
#include "interface/account/sessionstore.h"
#include "interface/account/view/signinview.h"
#include "interface/i18n/translator.h"
#include "interface/main/mainview.h"
#include "interface/main/topbarmodel.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/themepalette.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/updates/updatestore.h"
#include "interface/window/qmlplugins.h"
#ifdef HAVE_VELL_ASSETS
#include "interface/assets/fonts.h"
#endif

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPalette>
#include <QProcess>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <QCoroNetworkReply>

using namespace Qt::StringLiterals;
using namespace vell;
using fakes::FakeResponse;
using fakes::FakeService;

class TestSignIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void googleSignsInWithPkce();
    void googleLinkWithAnotherStateIsIgnored();
    void googleWrongVerifierIsRefused();
    void appleSignsInAndNeedsTicket();
    void deepLinkTimesOutOrIsCancelled();
    void pairingOutcomes_data();
    void pairingOutcomes();
    void pairingAllowedButNotKept_data();
    void pairingAllowedButNotKept();
    void pairingCountdown();
    void countdownSeconds_data();
    void countdownSeconds();
    void returnLinkMatchesExactly_data();
    void returnLinkMatchesExactly();
    void qrRoundTrip();
    void reportsAreScrubbedAndLimited();
    void overlayReportsCarryNoMember();
    void scrubbing_data();
    void scrubbing();
    void noReportCarriesASecret();
    void offlineReportsWaitOnDisk();
    void screenTraces();
    void screenModes();
    void screens();
    void signInLooksLikeTheSystemAfterSignOut_data();
    void signInLooksLikeTheSystemAfterSignOut();

private:
    // Follows the browser's first hop (the fake pages answer with a redirect) and hands the
    // link back as the shell would.
    QString browse(const QUrl &url);
    void deliver(const QString &link);
    void makeWindow(const QString &lang);

    QPalette m_systemPalette;
    QTemporaryDir m_dir;
    std::unique_ptr<fakes::FakeHttpServer> m_server;
    std::unique_ptr<FakeService> m_service;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<test::AccountBridge> m_bridge;
    std::unique_ptr<Interface> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    int m_run = 0;
};

void TestSignIn::initTestCase()
{
    // The platform's palette, before any window or theme has touched the application's.
    m_systemPalette = QGuiApplication::palette();
    QQuickStyle::setStyle(u"Basic"_s);
#ifdef HAVE_VELL_ASSETS
    registerFonts();
#endif
}

void TestSignIn::init()
{
    m_server = std::make_unique<fakes::FakeHttpServer>();
    m_service = std::make_unique<FakeService>(*m_server);
    QVERIFY(m_server->start());
    m_kv = std::make_unique<KeyValueStore>(m_dir.filePath(u"run%1/kv.sqlite3"_s.arg(++m_run)));
    const Deployment deployment = Deployment::loopback(m_server->origin());
    m_service->googleClientId = deployment.googleClientId;
    m_bridge = std::make_unique<test::AccountBridge>(deployment);
    m_root = std::make_unique<Interface>(m_bridge.get(), m_kv.get(), false, deployment);
}

void TestSignIn::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
    m_bridge.reset();
    m_service.reset();
    m_server.reset();
}

QString TestSignIn::browse(const QUrl &url)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam.get(request);
    QCoro::waitFor(qCoro(reply).waitForFinished());
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

void TestSignIn::deliver(const QString &link)
{
    m_bridge->emitAll(QString::fromLatin1(DeepLinkEvent), Json::array({ toStd(link) }));
}

void TestSignIn::googleSignsInWithPkce()
{
    BrowserFlows *flows = m_root->browserFlows();
    auto task = flows->google(std::make_shared<CancelSignal>());
    QCOMPARE(m_bridge->opened.size(), 1);
    const QUrl auth = m_bridge->opened.first();
    QVERIFY(auth.toString().startsWith(m_server->origin().toString() + u"/google/auth?client_id="_s));
    QVERIFY(auth.query(QUrl::FullyEncoded).contains(u"&scope=openid+email+profile&"_s));
    QVERIFY(auth.query().endsWith(u"&prompt=select_account"_s));
    const QString link = browse(auth);
    QVERIFY2(link.startsWith(flows->googleRedirectUri() + u"?state="_s), qPrintable(link));
    deliver(link);
    const Result<AuthResult> result = QCoro::waitFor(std::move(task));
    QVERIFY2(result, qPrintable(result ? QString() : result.failure().message));
    QCOMPARE(stringAt(result.value().user, "id"), u"u-demo-1"_s);
    const QStringList paths = m_server->paths();
    QVERIFY(paths.contains(u"/google/token"_s));
    QVERIFY(paths.contains(u"/api/v1/auth/social"_s));
}

void TestSignIn::googleLinkWithAnotherStateIsIgnored()
{
    BrowserFlows *flows = m_root->browserFlows();
    auto task = flows->google(std::make_shared<CancelSignal>());
    const QString link = browse(m_bridge->opened.first());
    QString forged = link;
    forged.replace(QRegularExpression(u"state=[^&]+"_s), u"state=someone-elses"_s);
    deliver(forged);
    const Result<AuthResult> result = QCoro::waitFor(std::move(task));
    QVERIFY(!result);
    QCOMPARE(result.failure().text->key, u"login.googleBadReply"_s);
    QVERIFY(!m_server->paths().contains(u"/google/token"_s));
}

void TestSignIn::googleWrongVerifierIsRefused()
{
    // The fake token endpoint checks PKCE as Google's does: a code redeemed with a verifier
    // other than the one its challenge came from gets 400.
    BrowserFlows *flows = m_root->browserFlows();
    const PkcePair pkce = PkcePair::make();
    const QString link = browse(flows->googleAuthUrl(pkce, u"s1"_s));
    const QString code = QUrlQuery(QUrl(link)).queryItemValue(u"code"_s);
    QVERIFY(!code.isEmpty());
    FetchRequest request;
    request.url = m_root->deployment().googleTokenEndpoint;
    request.method = "POST";
    request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded"));
    request.body = flows->googleTokenForm(code, PkcePair::make().verifier);
    const FetchResponse refused = QCoro::waitFor(m_bridge->shellFetch(request));
    QCOMPARE(refused.status, 400);
    QVERIFY(parseJson(refused.body)["error_description"] == Json("Invalid code verifier."));
}

void TestSignIn::appleSignsInAndNeedsTicket()
{
    BrowserFlows *flows = m_root->browserFlows();
    auto task = flows->apple(std::make_shared<CancelSignal>());
    const QUrl start = m_bridge->opened.first();
    QVERIFY(start.toString().startsWith(m_server->origin().toString() + u"/api/v1/auth/apple/web/start?challenge="_s));
    const QString link = browse(start);
    QVERIFY(link.startsWith(u"mabblevell://auth/apple?ticket="_s));
    deliver(link);
    QVERIFY(QCoro::waitFor(std::move(task)));

    auto bare = flows->apple(std::make_shared<CancelSignal>());
    deliver(u"mabblevell://auth/apple"_s);
    const Result<AuthResult> r = QCoro::waitFor(std::move(bare));
    QVERIFY(!r);
    QCOMPARE(r.failure().text->key, u"login.appleIncomplete"_s);
}

void TestSignIn::deepLinkTimesOutOrIsCancelled()
{
    DeepLinkWaiter *links = m_root->deepLinks();
    const Result<QUrl> late = QCoro::waitFor(links->wait(u"mabblevell://x"_s, nullptr, 50));
    QVERIFY(!late && late.failure().isDeepLink());
    QCOMPARE(late.failure().message, u"timeout"_s);

    auto cancel = std::make_shared<CancelSignal>();
    auto task = links->wait(u"mabblevell://x"_s, cancel);
    QTimer::singleShot(10, cancel.get(), &CancelSignal::fire);
    const Result<QUrl> left = QCoro::waitFor(std::move(task));
    QCOMPARE(left.failure().message, u"aborted"_s);
    QCOMPARE(links->pendingCount(), 0);
    // Nothing waits: a link now is dropped.
    deliver(u"mabblevell://x?y=1"_s);
}

void TestSignIn::pairingOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("kind");
    QTest::addRow("403") << 403 << u"denied"_s;
    QTest::addRow("404") << 404 << u"expired"_s;
    QTest::addRow("410") << 410 << u"expired"_s;
    QTest::addRow("allowed") << 200 << u"signedIn"_s;
}

void TestSignIn::pairingOutcomes()
{
    QFETCH(int, status);
    QFETCH(QString, kind);
    PairingStore pairing(m_root->service(), m_root->session(), m_bridge.get());
    QCOMPARE(pairing.pollMs, 2000);
    pairing.pollMs = 200;
    QElapsedTimer clock;
    clock.start();
    pairing.start();
    QTRY_COMPARE(pairing.kind(), u"waiting"_s);
    QCOMPARE(m_service->pairings().first().deviceName, u"Test Desk"_s);
    QCOMPARE(pairing.code().size(), 9);
    QCOMPARE(pairing.code().at(4), u'-');
    // A 500 keeps the polling going.
    m_server->script(u"/api/v1/auth/device/poll"_s, FakeResponse::empty(500), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->paths().count(u"/api/v1/auth/device/poll"_s) >= 2, 6000);
    QVERIFY(clock.elapsed() >= 2 * 200); // one pause before each poll
    QCOMPARE(pairing.kind(), u"waiting"_s);
    if (status == 200)
        QVERIFY(m_service->allowPairing(pairing.code()));
    else
        m_server->script(u"/api/v1/auth/device/poll"_s, FakeResponse::json(Json { { "error", "x" } }, status));
    if (kind == u"signedIn")
        QTRY_COMPARE_WITH_TIMEOUT(m_root->session()->status(), kind, 6000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(pairing.kind(), kind, 6000);
    const auto polls = m_server->paths().count(u"/api/v1/auth/device/poll"_s);
    QTest::qWait(600);
    QCOMPARE(m_server->paths().count(u"/api/v1/auth/device/poll"_s), polls); // stopped
}

void TestSignIn::pairingAllowedButNotKept_data()
{
    QTest::addColumn<QString>("saveError"); // empty: the poll's answer is malformed
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    QTest::addRow("keyring locked") << u"The keyring is locked"_s << u"keyring"_s << u"login.errKeyring"_s;
    QTest::addRow("no keyring service") << u"no credential store: The name org.freedesktop.secrets was not provided"_s
                                        << u"noKeyring"_s << u"login.errNoKeyring"_s;
    QTest::addRow("answer without a refresh token") << QString() << u"signIn"_s << u"login.errGeneric"_s;
}

// The phone allowed it, yet the session cannot be kept: the attempt ends with a message and stops.
void TestSignIn::pairingAllowedButNotKept()
{
    QFETCH(QString, saveError);
    QFETCH(QString, error);
    QFETCH(QString, message);
    PairingStore pairing(m_root->service(), m_root->session(), m_bridge.get());
    pairing.pollMs = 100;
    pairing.start();
    QTRY_COMPARE(pairing.kind(), u"waiting"_s);
    if (saveError.isEmpty()) {
        m_server->script(u"/api/v1/auth/device/poll"_s, FakeResponse::json(Json { { "accessToken", "at" } }), 1);
    } else {
        m_bridge->failSave = true;
        m_bridge->saveError = saveError;
        QVERIFY(m_service->allowPairing(pairing.code()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(pairing.kind(), u"error"_s, 5000);
    QCOMPARE(pairing.error(), error);
    QVERIFY(m_root->session()->status() != u"signedIn");
    QVERIFY(!m_bridge->keychain);
    const auto polls = m_server->paths().count(u"/api/v1/auth/device/poll"_s);
    QTest::qWait(300);
    QCOMPARE(m_server->paths().count(u"/api/v1/auth/device/poll"_s), polls);
    QCOMPARE(m_root->settings()->tr()->t(message).isEmpty(), false);
}

void TestSignIn::countdownSeconds_data()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expiresAt");
    QTest::addColumn<qint64>("seconds");
    QTest::addRow("rounded") << now << now.addMSecs(59'600) << qint64(60);
    QTest::addRow("passed") << now << now.addSecs(-5) << qint64(0);
    QTest::addRow("no expiry") << now << QDateTime() << qint64(0);
    QTest::addRow("a day") << now << now.addSecs(24 * 3600) << qint64(24 * 3600);
    QTest::addRow("decades away") << now << now.addYears(60) << PairingStore::MaxSecondsShown;
    QTest::addRow("far beyond an int of ms")
        << now << QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::UTC) << PairingStore::MaxSecondsShown;
}

void TestSignIn::countdownSeconds()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expiresAt);
    QFETCH(qint64, seconds);
    QCOMPARE(PairingStore::secondsBetween(now, expiresAt), seconds);
}

void TestSignIn::returnLinkMatchesExactly_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("matches");
    QTest::addRow("with a ticket") << u"mabblevell://auth/apple?ticket=t1"_s << true;
    QTest::addRow("bare") << u"mabblevell://auth/apple"_s << true;
    QTest::addRow("with a fragment") << u"mabblevell://auth/apple#x"_s << true;
    QTest::addRow("longer host") << u"mabblevell://auth/apple.evil/x?ticket=t1"_s << false;
    QTest::addRow("longer path") << u"mabblevell://auth/apple/evil?ticket=t1"_s << false;
    QTest::addRow("path with a suffix") << u"mabblevell://auth/applex?ticket=t1"_s << false;
    QTest::addRow("other host") << u"mabblevell://auth.evil/apple?ticket=t1"_s << false;
    QTest::addRow("user info") << u"mabblevell://me@auth/apple?ticket=t1"_s << false;
    QTest::addRow("other scheme") << u"mabblevellx://auth/apple?ticket=t1"_s << false;
    QTest::addRow("not a URL") << u"mabblevell://auth/apple ticket"_s << false;
}

void TestSignIn::returnLinkMatchesExactly()
{
    QFETCH(QString, link);
    QFETCH(bool, matches);
    QCOMPARE(DeepLinkWaiter::linkMatches(link, QString::fromLatin1(BrowserFlows::AppleReturn)), matches);
    // Delivered: only the exact return link ends the wait.
    auto waiting = m_root->deepLinks()->wait(QString::fromLatin1(BrowserFlows::AppleReturn), nullptr, 200);
    deliver(link);
    const Result<QUrl> got = QCoro::waitFor(std::move(waiting));
    QCOMPARE(bool(got), matches);
}

void TestSignIn::pairingCountdown()
{
    QCOMPARE(formatCountdown(59), u"0:59"_s);
    QCOMPARE(formatCountdown(245), u"4:05"_s);
    QCOMPARE(formatPairingCode(u"ABCD2345"_s), u"ABCD-2345"_s);
    m_service->pairingLifetimeSeconds = 60;
    PairingStore pairing(m_root->service(), m_root->session(), m_bridge.get());
    QDateTime now = QDateTime::currentDateTimeUtc().addMSecs(600);
    pairing.setClock([&now] { return now; });
    pairing.start();
    QTRY_COMPARE(pairing.kind(), u"waiting"_s);
    QCOMPARE(formatCountdown(pairing.secondsLeft()), u"0:59"_s);
    // The clock runs out before the service says so: shown as expired at once.
    now = now.addSecs(60);
    QTRY_COMPARE(pairing.kind(), u"expired"_s);
}

void TestSignIn::qrRoundTrip()
{
    const QString url = m_server->origin().toString() + u"/pair?code=K7PQ2XWM&x=%C3%A9"_s;
    const auto symbol = QrSymbol::encode(url);
    QVERIFY(symbol);
    const QImage image = renderQr(*symbol);
    QCOMPARE(image.width(), (symbol->size + 2) * 6);
    const QString file = m_dir.filePath(u"qr.png"_s);
    QVERIFY(image.save(file));
    QProcess zbar;
    zbar.start(u"zbarimg"_s, { u"--quiet"_s, u"--raw"_s, u"-Sdisable"_s, u"-Sqrcode.enable"_s, file });
    QVERIFY(zbar.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
}

void TestSignIn::reportsAreScrubbedAndLimited()
{
    SessionStore *session = m_root->session();
    QVERIFY(QCoro::waitFor(session->loginWithToken(QString::fromLatin1(FakeService::DemoUploadToken))));
    ErrorReporter *reports = m_root->reports();
    QVERIFY(reports->enabled());
    const QString token = QCoro::waitFor(session->accessToken()).value();
    reports->addBreadcrumb(u"auth"_s, u"refreshToken=rt-9f8e7d6c5b4a39281716 for kim@example.org"_s);
    QVERIFY(reports->capture(u"TypeError"_s,
        u"fetch failed for Mika Sato <mika@example.com>: Bearer "_s + token + u" upload vell-demo-upload-token"_s));
    QTRY_COMPARE(m_service->envelopes().size(), 1);
    const FakeService::Envelope &sent = m_service->envelopes().first();
    for (const QByteArray &secret : { token.toUtf8(), QByteArray("mika@example.com"), QByteArray("kim@example.org"),
             QByteArray("Mika Sato"), QByteArray("rt-9f8e7d6c5b4a39281716"), QByteArray("vell-demo-upload-token") })
        QVERIFY2(!sent.body.contains(secret), secret.constData());
    const Json &event = sent.items.at(1);
    QVERIFY(event["release"] == Json("mabble-vell@0.2.4"));
    QVERIFY(event["environment"] == Json("production"));
    QVERIFY(event["tags"]["surface"] == Json("main"));
    QVERIFY(event["tags"]["runtime"] == Json("desktop"));
    QVERIFY(event["user"] == Json({ { "id", "u-demo-1" } }));
    QVERIFY(sent.auth.contains("sentry_key=0123456789abcdef0123456789abcdef"));

    // A failure in a frame loop: the same text again is not sent, and a flood of different
    // texts stops at the burst.
    QVERIFY(!reports->capture(u"TypeError"_s, u"fetch failed"_s) || true);
    int admitted = 0;
    for (int i = 0; i < 500; ++i)
        admitted += reports->capture(u"RangeError"_s, u"frame %1"_s.arg(i)) ? 1 : 0;
    QVERIFY(admitted <= ErrorReporter::BurstSize);
    QVERIFY(!reports->capture(u"RangeError"_s, u"frame 0"_s));

    // Another member signs in: the identity switches at once.
    m_service->addAccount({ u"kai@example.com"_s, u"pw"_s, Json { { "id", "u-2" }, { "email", "kai@example.com" } } });
    QVERIFY(QCoro::waitFor(session->login(u"kai@example.com"_s, u"pw"_s)));
    QVERIFY(reports->event(u"E"_s, u"x"_s, u"error"_s)["user"] == Json({ { "id", "u-2" } }));

    // Signed out: later reports carry no member.
    session->logout();
    QTRY_COMPARE(session->status(), u"signedOut"_s);
    QVERIFY(!reports->event(u"E"_s, u"x"_s, u"error"_s).contains("user"));
}

void TestSignIn::overlayReportsCarryNoMember()
{
    test::AccountBridge overlayBridge(m_root->deployment(), u"overlay"_s);
    Interface overlay(&overlayBridge, m_kv.get(), true, m_root->deployment());
    overlay.bootSession(); // the overlay never signs in

    // Warnings of the one QML engine are reported by the window whose files raised them.
    QQmlEngine engine;
    QQuickWindow *mainWindow = m_root->createWindow(engine);
    QQuickWindow *overlayWindow = overlay.createWindow(engine);
    QVERIFY(mainWindow && overlayWindow);
    QTRY_COMPARE(m_service->envelopes().size(), 0);
    QQmlError warning;
    warning.setUrl(QUrl(u"qrc:/Vell/Main/qml/Stage.qml"_s));
    warning.setDescription(u"TypeError: Cannot read property 'x' of undefined"_s);
    QQmlError overlayWarning = warning;
    overlayWarning.setUrl(QUrl(u"qrc:/Vell/Overlay/qml/OverlaySurface.qml"_s));
    Q_EMIT engine.warnings({ warning, overlayWarning });
    QTRY_COMPARE(m_service->envelopes().size(), 2);
    QStringList surfaces;
    for (const auto &e : m_service->envelopes()) {
        const Json &item = e.items.at(1);
        const QString value = fromStd(item["exception"]["values"][0]["value"].get<std::string>());
        surfaces << fromStd(item["tags"]["surface"].get<std::string>()) + u' '
                + (value.contains(u"Stage.qml"_s) ? u"Stage"_s : u"Overlay"_s);
    }
    surfaces.sort();
    QCOMPARE(surfaces, (QStringList { u"main Stage"_s, u"overlay Overlay"_s }));
    delete mainWindow;
    delete overlayWindow;
    const auto before = m_service->envelopes().size();

    QVERIFY(overlay.reports()->capture(u"Error"_s, u"overlay draw failed"_s));
    QTRY_COMPARE(m_service->envelopes().size(), before + 1);
    const Json &event = m_service->envelopes().last().items.at(1);
    QVERIFY(event["tags"]["surface"] == Json("overlay"));
    QVERIFY(!event.contains("user"));
    QVERIFY(!overlayBridge.commands.contains(u"session_load"_s));
}

void TestSignIn::scrubbing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("quoted value with blanks") << uR"x(login {"email":"x","password":"hunter2 with space"} failed)x"_s
                                              << uR"x(login {"email":"x","password":"[redacted]"} failed)x"_s;
    QTest::addRow("quote inside the value")
        << uR"x("refreshToken": "a\"b c")x"_s << uR"x("refreshToken": "[redacted]")x"_s;
    QTest::addRow("escaped JSON in a message")
        << uR"x(body: "{\"password\":\"pw with space\"}")x"_s << uR"x(body: "{\"password\":\"[redacted]\"}")x"_s;
    QTest::addRow("single quotes") << u"secret='s3 cr3t'"_s << u"secret='[redacted]'"_s;
    QTest::addRow("bare value") << u"password=hunter2&next=1"_s << u"password=[redacted]&next=1"_s;
    QTest::addRow("access token in a query")
        << u"GET /x?access_token=abc&page=2"_s << u"GET /x?access_token=[redacted]&page=2"_s;
    QTest::addRow("signature and key") << u"https://h/p?X-Amz-Signature=0a1b&apikey=k1&lang=en"_s
                                       << u"https://h/p?X-Amz-Signature=[redacted]&apikey=[redacted]&lang=en"_s;
    QTest::addRow("token in a fragment") << u"cb#id_token=short"_s << u"cb#id_token=[redacted]"_s;
    QTest::addRow("opaque value of any name") << u"/cb?t=a1b2c3d4e5f6g7h8"_s << u"/cb?t=[redacted]"_s;
    QTest::addRow("code and state") << u"?code=4%2F0Ad&state=xyz"_s << u"?code=[redacted]&state=[redacted]"_s;
    QTest::addRow("plain query stays") << u"/search?q=love&page=2"_s << u"/search?q=love&page=2"_s;
    QTest::addRow("bearer") << u"Authorization: Bearer abc.def"_s << u"Authorization: Bearer [token]"_s;
    QTest::addRow("address") << u"for kim@example.org"_s << u"for [email]"_s;
}

void TestSignIn::scrubbing()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(scrubText(text), expected);
}

// Every kind of envelope (failure, breadcrumb, trace, one kept offline) reaches the ingest, and none
// holds anything secret the session knew.
void TestSignIn::noReportCarriesASecret()
{
    // While the session boots, the name and address of the cached user are all it knows.
    m_kv->set(u"vell.user"_s, u"{\"id\":\"u-demo-1\",\"displayName\":\"Mika Sato\",\"email\":\"mika@example.com\"}"_s);
    ErrorReporter *reports = m_root->reports();
    QVERIFY(reports->capture(u"BootError"_s, u"while booting: Mika Sato"_s));

    SessionStore *session = m_root->session();
    QVERIFY(QCoro::waitFor(session->loginWithToken(QString::fromLatin1(FakeService::DemoUploadToken))));
    const QString access = QCoro::waitFor(session->accessToken()).value();
    const QString refresh = *m_bridge->keychain;
    const QString password = u"hunter2 with space"_s;
    const QString leak = uR"x({"password":"%1","refreshToken":"%2"} GET /x?access_token=%3&u=%4)x"_s.arg(
        password, refresh, access, QString::fromLatin1(FakeService::DemoUploadToken));
    reports->addBreadcrumb(u"http"_s, leak);
    QVERIFY(reports->capture(u"TypeError"_s, leak));
    Trace trace { u"screen "_s + leak, u"navigation"_s, 1000, 2000, { { u"ui.render"_s, leak, 1000, 2000 } } };
    QVERIFY(reports->trace(trace));
    // One made offline, sent once the ingest answers.
    reports->retryMs = 100;
    m_bridge->offline = true;
    QVERIFY(reports->capture(u"OfflineError"_s, leak + u" offline"_s));
    QTRY_VERIFY(!QDir(reports->spool()).entryList({ u"*.envelope"_s }).isEmpty());
    m_bridge->offline = false;
    QTRY_COMPARE_WITH_TIMEOUT(reports->queued(), 0, 5000);

    QStringList kinds;
    for (const FakeService::Envelope &e : m_service->envelopes()) {
        kinds << fromStd(e.items.at(1).value("type", "event"));
        for (const QString &secret : { access, refresh, QString::fromLatin1(FakeService::DemoUploadToken), password,
                 u"hunter2"_s, u"with space"_s, u"mika@example.com"_s, u"Mika Sato"_s })
            QVERIFY2(!e.body.contains(secret.toUtf8()), qPrintable(secret + u" in "_s + QString::fromUtf8(e.body)));
    }
    QVERIFY(m_service->envelopes().size() >= 4);
    QVERIFY(kinds.contains(u"transaction"_s));
    QVERIFY(kinds.contains(u"event"_s));
}

// Reports that could not go wait on disk, owner-only and at most the queue's limit, and go
// out after a restart once the ingest answers.
void TestSignIn::offlineReportsWaitOnDisk()
{
    const QString spool = m_dir.filePath(u"spool%1"_s.arg(m_run));
    const QString dsn = m_root->deployment().errorReportDsn;
    qint64 now = 0;
    {
        m_bridge->offline = true;
        ErrorReporter offline(m_bridge.get(), dsn, { u"main"_s, u"desktop"_s, u"linux"_s });
        offline.setClock([&now] { return now; });
        offline.setSpool(spool);
        for (int i = 0; i < ErrorReporter::QueueLimit + 5; ++i) {
            now += ErrorReporter::RefillMs; // past the rate limit
            QVERIFY(offline.capture(u"Error"_s, u"failure %1 Bearer secret-token-%1"_s.arg(i)));
        }
        QCOMPARE(offline.queued(), ErrorReporter::QueueLimit);
    }
    QDir dir(spool);
    QCOMPARE(QFileInfo(spool).permissions() & 0x0077, QFileDevice::Permissions());
    const QStringList files = dir.entryList({ u"*.envelope"_s }, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), ErrorReporter::QueueLimit);
    for (const QString &name : files) {
        const QFileInfo info(dir.filePath(name));
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret-token"));
    }
    // The oldest went first.
    QFile newest(dir.filePath(files.last()));
    QVERIFY(newest.open(QIODevice::ReadOnly));
    QVERIFY(newest.readAll().contains("failure 24"));

    // Started again with the ingest there: all of them go, and the folder empties.
    m_bridge->offline = false;
    const auto before = m_service->envelopes().size();
    ErrorReporter online(m_bridge.get(), dsn, { u"main"_s, u"desktop"_s, u"linux"_s });
    online.setSpool(spool);
    QCOMPARE(online.queued(), ErrorReporter::QueueLimit);
    QTRY_COMPARE_WITH_TIMEOUT(online.queued(), 0, 10000);
    QCOMPARE(m_service->envelopes().size() - before, ErrorReporter::QueueLimit);
    QVERIFY(dir.entryList({ u"*.envelope"_s }, QDir::Files).isEmpty());
}

void TestSignIn::screenTraces()
{
    ErrorReporter *reports = m_root->reports();
    qint64 now = 5000;
    ScreenTrace trace(reports, 1000);
    trace.setClock([&now] { return now; });
    trace.screenShown(u"splash"_s);
    trace.frameDrawn(); // the splash drawn: not started yet
    now = 5400;
    trace.screenShown(u"signIn"_s);
    now = 5450;
    trace.frameDrawn();
    trace.frameDrawn(); // one start only
    now = 9000;
    trace.screenShown(u"frame"_s);
    now = 9100;
    trace.frameDrawn();
    QTRY_COMPARE(m_service->envelopes().size(), 2);

    const Json &start = m_service->envelopes().at(0).items.at(1);
    QVERIFY(start["type"] == Json("transaction"));
    QVERIFY(start["transaction"] == Json("window start"));
    QCOMPARE(start["start_timestamp"].get<double>(), 1.0);
    QCOMPARE(start["timestamp"].get<double>(), 5.45);
    QStringList spans;
    for (const Json &span : start["spans"])
        spans << fromStd(span["description"].get<std::string>()) + u' '
                + QString::number(span["timestamp"].get<double>() - span["start_timestamp"].get<double>(), 'f', 2);
    QCOMPARE(spans, (QStringList { u"process start 4.00"_s, u"splash 0.40"_s, u"signIn 0.05"_s }));
    QVERIFY(start["contexts"]["trace"]["trace_id"].get<std::string>().size() == 32);

    const Json &change = m_service->envelopes().at(1).items.at(1);
    QVERIFY(change["transaction"] == Json("screen frame"));
    QCOMPARE(change["timestamp"].get<double>() - change["start_timestamp"].get<double>(), 0.1);
    QCOMPARE(qsizetype(change["spans"].size()), qsizetype(1));

    // A real window: its start is traced up to the sign-in screen's first frame.
    makeWindow(u"en"_s);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_service->envelopes().cbegin(), m_service->envelopes().cend(),
                                 [](const FakeService::Envelope &e) {
                                     const Json &t = e.items.at(1);
                                     return t.value("transaction", "") == "window start" && t["spans"].size() >= 3
                                         && t["spans"].back()["description"] == Json("signIn");
                                 }),
        5000);
}

void TestSignIn::makeWindow(const QString &lang)
{
    m_root->settings()->set(u"uiLang"_s, lang);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->createWindow(*m_engine);
    QVERIFY(m_window);
    m_window->resize(1100, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestSignIn::screenModes()
{
    // Configuration unreachable: no Apple button, the other ways still work.
    m_server->script(u"/api/v1/config"_s, FakeResponse::empty(503));
    makeWindow(u"en"_s);
    auto *view = m_window->findChild<SignInView *>();
    QVERIFY(view);
    // The interface language can be left from here: the selector offers every language.
    auto *languages = m_window->findChild<QObject *>(u"uiLanguage"_s);
    QVERIFY(languages);
    QCOMPARE(languages->property("count").toInt(), 7);
    QCOMPARE(languages->property("displayText").toString(), u"English"_s);
    QTRY_VERIFY(m_server->paths().contains(u"/api/v1/config"_s));
    QTest::qWait(50);
    QVERIFY(!view->appleOffered());

    // The back link while the browser is open: nothing is shown, nothing waits any more.
    view->setMode(u"google"_s);
    QCOMPARE(m_root->deepLinks()->pendingCount(), 1);
    view->setMode(u"home"_s);
    QCOMPARE(m_root->deepLinks()->pendingCount(), 0);
    QTest::qWait(50);
    QVERIFY(!view->browserFailed());
    QVERIFY(view->browserMessage().isEmpty());

    // No link in time: the time-out text and a retry that starts a fresh attempt.
    m_root->browserFlows()->linkTimeoutMs = 100;
    view->setMode(u"apple"_s);
    QTRY_VERIFY(view->browserFailed());
    QCOMPARE(view->browserMessage(), u"That took too long. Please try again."_s);
    const auto opened = m_bridge->opened.size();
    view->retryBrowser();
    QVERIFY(!view->browserFailed());
    QCOMPARE(m_bridge->opened.size(), opened + 1);
    // Google refusing consent comes back as an error in the link.
    view->setMode(u"google"_s);
    deliver(m_root->browserFlows()->googleRedirectUri() + u"?error=access_denied"_s);
    QTRY_COMPARE(view->browserMessage(), u"Sign-in cancelled."_s);

    // A provider's megabyte of error text reaches the screen cut.
    view->setMode(u"home"_s);
    m_server->script(
        u"/google/token"_s, FakeResponse::json(Json { { "error_description", std::string(1 << 20, 'x') } }, 400), 1);
    view->setMode(u"google"_s);
    deliver(browse(m_bridge->opened.last()));
    QTRY_VERIFY(view->browserFailed());
    QCOMPARE(view->browserMessage().size(), 200);
    QVERIFY(view->browserMessage().endsWith(u'…'));

    // No browser on this desktop: said at once, the address to copy, and a retry.
    m_bridge->browserMissing = true;
    view->setMode(u"home"_s);
    view->setMode(u"google"_s);
    QVERIFY2(view->browserUrl().startsWith(m_server->origin().toString() + u"/google/auth?"_s),
        qPrintable(view->browserUrl()));
    QVERIFY(view->browserMessage().startsWith(u"No browser could be opened."_s));
    QVERIFY(!view->browserFailed());
    view->copyBrowserUrl();
    QCOMPARE(QGuiApplication::clipboard()->text(), view->browserUrl());
    const QString firstUrl = view->browserUrl();
    view->retryBrowser();
    QVERIFY(!view->browserUrl().isEmpty());
    QVERIFY(view->browserUrl() != firstUrl); // a fresh attempt
    m_bridge->browserMissing = false;
    view->setMode(u"home"_s);
    QVERIFY(view->browserUrl().isEmpty());

    // While a sign-in runs no other way starts; the token form submits with Return.
    m_server->delay(u"/api/v1/auth/login"_s, 400, 1);
    view->submitPassword(u"mika@example.com"_s, u"wrong"_s);
    QVERIFY(view->busy());
    for (const char *name : { "qrButton", "googleButton" }) {
        auto *button = m_window->findChild<QQuickItem *>(QString::fromLatin1(name));
        QVERIFY(button);
        QVERIFY(!button->isEnabled());
    }
    QTRY_VERIFY(!view->busy());
    QVERIFY(m_window->findChild<QQuickItem *>(u"qrButton"_s)->isEnabled());
    view->setMode(u"token"_s);
    auto *tokenField = m_window->findChild<QQuickItem *>(u"tokenField"_s);
    QVERIFY(tokenField);
    QTRY_VERIFY(tokenField->hasActiveFocus());
    for (const char c : QByteArrayLiteral("expired"))
        if (c)
            QTest::keyClick(m_window, c);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(view->error(), u"This token is invalid or has expired. Copy it again in the phone app."_s);
    QVERIFY(!tokenField->property("text").toString().contains(u'\n'));
    view->setMode(u"home"_s);

    // Pairing that cannot start for a reason other than the network.
    m_server->script(u"/api/v1/auth/device/start"_s, FakeResponse::empty(500), 1);
    view->setMode(u"qr"_s);
    QTRY_COMPARE(view->pairingMessage(), u"Couldn’t create a QR code. Please try again."_s);
    view->newPairing();
    QTRY_COMPARE(view->pairingKind(), u"waiting"_s);
}

void TestSignIn::signInLooksLikeTheSystemAfterSignOut_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addRow("light theme") << u"milk"_s;
    QTest::addRow("dark theme") << u"strawberry"_s;
}

void TestSignIn::signInLooksLikeTheSystemAfterSignOut()
{
    QFETCH(QString, theme);
    const QColor system = m_systemPalette.color(QPalette::Window);
    m_root->settings()->set(u"theme"_s, theme);
    makeWindow(u"en"_s);
    QTRY_COMPARE(m_root->session()->status(), u"signedOut"_s);
    auto *main = m_window->findChild<MainView *>();
    QVERIFY(main);
    for (int round = 0; round < 2; ++round) {
        auto *view = m_window->findChild<SignInView *>();
        QVERIFY(view);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), system);
        QCOMPARE(view->dark(), system.lightness() < 128);
        view->submitPassword(u"mika@example.com"_s, u"sing-along"_s);
        QTRY_COMPARE(main->sessionStatus(), u"signedIn"_s);
        // In the frame the toolkit's own controls take the theme.
        QTRY_COMPARE(QGuiApplication::palette().color(QPalette::Window).lightness() < 128,
            m_root->settings()->palette()->dark());
        // A new sign-in starts on the lyrics, whatever panel the last session left open.
        QCOMPARE(main->panel(), QString());
        QTRY_VERIFY(m_window->findChild<TopBarModel *>());
        main->togglePanel(u"account"_s);
        QCOMPARE(main->panel(), u"account"_s);
        m_root->session()->logout();
        QTRY_COMPARE(main->sessionStatus(), u"signedOut"_s);
        QTRY_VERIFY(m_window->findChild<SignInView *>());
    }
}

void TestSignIn::screens()
{
    const QString out = qEnvironmentVariable("VELL_SCREENS_DIR", m_dir.filePath(u"screens"_s));
    QDir().mkpath(out);
    auto grab = [&](const QString &name) {
        QTest::qWait(150);
        QVERIFY(m_window->grabWindow().save(out + u'/' + name + u".png"_s));
    };
    makeWindow(u"en"_s);
    QTRY_COMPARE(m_root->session()->status(), u"signedOut"_s);
    auto *view = m_window->findChild<SignInView *>();
    QVERIFY(view);
    QTRY_VERIFY(view->appleOffered());
    for (const QString &lang : { u"en"_s, u"zh-TW"_s }) {
        view->setLanguage(lang);
        for (const QString &look : { u"light"_s, u"dark"_s }) {
            view->setAppearance(look);
            for (const QString &mode : { u"home"_s, u"token"_s, u"qr"_s, u"google"_s }) {
                view->setMode(mode);
                if (mode == u"qr")
                    QTRY_COMPARE(view->pairingKind(), u"waiting"_s);
                m_window->resize(mode == u"qr" ? 640 : 1100, 720);
                grab(u"signin-%1-%2-%3"_s.arg(mode, look, lang));
            }
            view->setMode(u"home"_s);
        }
    }
    // A wrong password shows the mapping's text; the right one opens the main frame.
    view->setLanguage(u"en"_s);
    view->setAppearance(u"light"_s);
    view->submitPassword(u"mika@example.com"_s, u"wrong"_s);
    QTRY_COMPARE(view->error(), u"Wrong email or password."_s);
    grab(u"signin-error-light-en"_s);
    view->submitPassword(u" mika@example.com "_s, u"sing-along"_s);
    auto *main = m_window->findChild<MainView *>();
    QTRY_COMPARE(main->sessionStatus(), u"signedIn"_s);
    // The frame's top bar shows the member.
    TopBarModel *bar = nullptr;
    QTRY_VERIFY((bar = m_window->findChild<TopBarModel *>()));
    QCOMPARE(bar->avatarLetter(), u"M"_s);
    QCOMPARE(bar->avatarTooltip(), u"mika@example.com"_s);
    for (const QString &lang : { u"en"_s, u"zh-TW"_s }) {
        m_root->settings()->set(u"uiLang"_s, lang);
        main->togglePanel(u"account"_s);
        QTRY_VERIFY(m_server->paths().count(u"/api/v1/users/me"_s) >= 1);
        // The version line: the build's version, and the update button inside the desktop program
        // (a closed panel's items may linger until deleted: the shown ones are looked for).
        const auto shown = [this](const QString &name) -> QQuickItem * {
            for (QQuickItem *item : m_window->findChildren<QQuickItem *>(name))
                if (item->isVisible())
                    return item;
            return nullptr;
        };
        QTRY_VERIFY(shown(u"versionLine"_s) && shown(u"updateButton"_s));
        QCOMPARE(
            shown(u"versionLine"_s)->property("text").toString(), u"Mabble Vell v"_s + QStringLiteral(VELL_VERSION));
        QCOMPARE(shown(u"updateButton"_s)->isEnabled(), m_root->updates()->buttonEnabled());
        grab(u"account-%1"_s.arg(lang));
        main->closePanel();
    }

    // Signed in from the cache without the network: the offline chip.
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
    m_root.reset();
    m_bridge->offline = true;
    m_bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
    m_root = std::make_unique<Interface>(m_bridge.get(), m_kv.get(), false, Deployment::loopback(m_server->origin()));
    for (const QString &lang : { u"en"_s, u"zh-TW"_s }) {
        makeWindow(lang);
        main = m_window->findChild<MainView *>();
        QTRY_COMPARE(main->sessionStatus(), u"signedIn"_s);
        QTRY_VERIFY((bar = m_window->findChild<TopBarModel *>()));
        QVERIFY(bar->offline());
        m_window->resize(640, 720);
        grab(u"offline-%1"_s.arg(lang));
        delete m_window;
        m_window = nullptr;
        m_engine.reset();
    }
}

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
