// SPDX-License-Identifier: GPL-3.0-or-later
// The service client against the fake service, the session store and the profile store.
#include "accountbridge.h"
#include "fakes/fakeservice.h"
#include "interface/account/profilestore.h"
#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/storage/keyvaluestore.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;
using fakes::FakeResponse;
using fakes::FakeService;

namespace {

// One fake deployment, a client, a store and a session per test.
struct Fixture {
    fakes::FakeHttpServer server;
    FakeService service { server };
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<test::AccountBridge> bridge;
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<SessionStore> session;

    Fixture()
    {
        server.start();
        store = std::make_unique<KeyValueStore>(dir.filePath(u"store.sqlite3"_s));
        bridge = std::make_unique<test::AccountBridge>(Deployment::loopback(server.origin()));
        client = std::make_unique<ServiceClient>(bridge.get(), server.origin());
        session = std::make_unique<SessionStore>(client.get(), bridge.get(), store.get());
    }
    int count(const QString &path) const { return int(server.paths().count(path)); }
    void cacheUser() { store->set(u"vell.user"_s, u"{\"id\":\"u-demo-1\",\"email\":\"mika@example.com\"}"_s); }
};

} // namespace

class TestAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serviceErrors_data();
    void serviceErrors();
    void networkErrorHasTheTransportText();
    void requestsCarryJsonAndBearer();
    void lookupTurns404IntoNothing();
    void tokenSecondsLeft_data();
    void tokenSecondsLeft();

    void bootWithoutTokenMakesNoRequest();
    void bootOfflineFromCache();
    void bootWithServerErrorIsOnlineFromCache();
    void bootSignsOutOn401OrWithoutCache_data();
    void bootSignsOutOn401OrWithoutCache();
    void threeCallersShareOneRefresh();
    void lateRefreshIsVoid_data();
    void lateRefreshIsVoid();
    void heldTokenServesEveryCall();
    void tokenLifetimeBoundary();
    void refusedRefreshSignsOutButBearer401DoesNot();
    void loginTrimsTheEmailOnly();
    void uploadTokenSignsIn();
    void failedSaveLeavesTheStateAlone_data();
    void failedSaveLeavesTheStateAlone();
    void logoutIsLocal();
    void refreshTokenOnlyInTheCredentialStore();
    void passwordMapping_data();
    void passwordMapping();
    void tokenMapping();

    void profileLoadsAndResets();
};

void TestAccount::serviceErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("nullBody");
    QTest::addRow("502, empty body") << 502 << QByteArray() << u"HTTP 502"_s << QString() << true;
    QTest::addRow("error field only") << 409 << QByteArray(R"({"error":"deck_full"})") << u"deck_full"_s
                                      << u"deck_full"_s << false;
    QTest::addRow("message and error") << 400 << QByteArray(R"({"error":"bad","message":"Nope"})") << u"Nope"_s
                                       << u"bad"_s << false;
    QTest::addRow("a proxy's HTML page") << 503 << QByteArray("<html><body>Bad gateway</body></html>") << u"HTTP 503"_s
                                         << QString() << true;
    QTest::addRow("JSON that is not an object") << 500 << QByteArray("[1,2]") << u"HTTP 500"_s << QString() << false;
}

void TestAccount::serviceErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, code);
    QFETCH(bool, nullBody);
    Fixture f;
    f.server.script(u"/api/v1/config"_s, FakeResponse::text(body, status, "application/json"));
    const Result<Json> reply = QCoro::waitFor(f.client->config());
    QVERIFY(!reply);
    const Failure &e = reply.failure();
    QVERIFY(e.isService(status));
    QCOMPARE(e.message, message);
    QCOMPARE(e.code.value_or(QString()), code);
    QCOMPARE(e.code.has_value(), !code.isEmpty());
    QCOMPARE(e.body.is_null(), nullBody);
}

void TestAccount::networkErrorHasTheTransportText()
{
    Fixture f;
    f.bridge->offline = true;
    const Result<Json> reply = QCoro::waitFor(f.client->config());
    QVERIFY(!reply);
    QVERIFY(reply.failure().isNetwork());
    QVERIFY(!reply.failure().message.isEmpty());
}

void TestAccount::requestsCarryJsonAndBearer()
{
    Fixture f;
    QVERIFY(QCoro::waitFor(f.client->config()));
    const fakes::FakeRequest get = f.server.requests().last();
    QCOMPARE(get.method, QByteArray("GET"));
    QCOMPARE(get.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(get.body.isEmpty());
    QVERIFY(get.header("Authorization").isEmpty());

    const Result<AuthResult> auth = QCoro::waitFor(f.client->login(u"mika@example.com"_s, u"sing-along"_s));
    QVERIFY(auth);
    const Result<Json> me = QCoro::waitFor(f.client->profile(auth.value().accessToken));
    QVERIFY(me);
    QCOMPARE(stringAt(me.value(), "displayName"), u"Mika Sato"_s);
    QCOMPARE(f.server.requests().last().header("Authorization"), "Bearer " + auth.value().accessToken.toUtf8());
    // A Bearer call with a bad token is the caller's failure, like any other.
    const Result<Json> refused = QCoro::waitFor(f.client->profile(u"nope"_s));
    QVERIFY(!refused && refused.failure().isService(401));
}

void TestAccount::lookupTurns404IntoNothing()
{
    Fixture f;
    const QString token = QCoro::waitFor(f.client->login(u"mika@example.com"_s, u"sing-along"_s)).value().accessToken;
    const Result<Json> none = QCoro::waitFor(f.client->lyricsLookup(token, u"abc"_s));
    QVERIFY(none);
    QVERIFY(none.value().is_null());
    f.server.script(u"/api/v1/lyrics/analysis/abc"_s, FakeResponse::empty(500), 1);
    const Result<Json> failed = QCoro::waitFor(f.client->lyricsLookup(token, u"abc"_s));
    QVERIFY(!failed && failed.failure().isService(500));
    // Every other 404 is an error.
    f.server.script(u"/api/v1/lyrics/decks"_s, FakeResponse::empty(404), 1);
    QVERIFY(!QCoro::waitFor(f.client->lyricsDecks(token)));
}

void TestAccount::tokenSecondsLeft_data()
{
    const qint64 now = 1'700'000'000'000;
    auto token = [](const QByteArray &payload) -> QString {
        return u"eyJhbGciOiJub25lIn0."_s
            + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + u".sig"_s;
    };
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("left"); // -1: no usable number
    QTest::addRow("30 s left") << token("{\"exp\":1700000030}") << now << 30.0;
    QTest::addRow("fractional now") << token("{\"exp\":1700000030}") << now + 500 << 29.5;
    QTest::addRow("expired") << token("{\"exp\":1600000000}") << now << 0.0;
    QTest::addRow("no dots") << u"not-a-token"_s << now << 0.0;
    QTest::addRow("bad base64") << u"a.%%%.c"_s << now << 0.0;
    QTest::addRow("bad JSON") << token("{exp") << now << 0.0;
    QTest::addRow("no exp") << token("{\"sub\":\"u\"}") << now << -1.0;
    QTest::addRow("exp is text") << token("{\"exp\":\"soon\"}") << now << -1.0;
    // "_" and "-" of base64url, no padding: {"exp":1700000060,"n":"?\?>"}
    QTest::addRow("url alphabet") << token("{\"exp\":1700000060,\"n\":\"?\?>\"}") << now << 60.0;
}

void TestAccount::tokenSecondsLeft()
{
    QFETCH(QString, token);
    QFETCH(qint64, now);
    QFETCH(double, left);
    const std::optional<double> got = ServiceClient::tokenSecondsLeft(token, now);
    if (left < 0)
        QVERIFY(!got);
    else {
        QVERIFY(got);
        QCOMPARE(*got, left);
    }
}

void TestAccount::bootWithoutTokenMakesNoRequest()
{
    Fixture f;
    QCOMPARE(f.session->status(), u"booting"_s);
    QCoro::waitFor(f.session->boot());
    QCOMPARE(f.session->status(), u"signedOut"_s);
    QVERIFY(f.server.requests().isEmpty());
}

void TestAccount::bootOfflineFromCache()
{
    Fixture f;
    f.bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
    f.cacheUser();
    f.bridge->offline = true;
    QCoro::waitFor(f.session->boot());
    QCOMPARE(f.session->status(), u"signedIn"_s);
    QVERIFY(f.session->offline());
    QCOMPARE(f.session->userId(), u"u-demo-1"_s);
    QVERIFY(f.bridge->keychain); // kept for the next try

    // The network is back: the first call that needs a token refreshes and goes online.
    f.bridge->offline = false;
    const Result<QString> token = QCoro::waitFor(f.session->accessToken());
    QVERIFY(token);
    QVERIFY(!f.session->offline());
    QCOMPARE(f.session->status(), u"signedIn"_s);
}

void TestAccount::bootWithServerErrorIsOnlineFromCache()
{
    Fixture f;
    f.bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
    f.cacheUser();
    f.server.script(u"/api/v1/auth/refresh"_s, FakeResponse::empty(500), 1);
    QCoro::waitFor(f.session->boot());
    QCOMPARE(f.session->status(), u"signedIn"_s);
    QVERIFY(!f.session->offline());
    QCOMPARE(f.session->email(), u"mika@example.com"_s);
}

void TestAccount::bootSignsOutOn401OrWithoutCache_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<int>("status"); // 0: no network
    QTest::addRow("401 with a cached user") << true << 401;
    QTest::addRow("401 without a cached user") << false << 401;
    QTest::addRow("no network, nothing cached") << false << 0;
    QTest::addRow("500, nothing cached") << false << 500;
}

void TestAccount::bootSignsOutOn401OrWithoutCache()
{
    QFETCH(bool, cached);
    QFETCH(int, status);
    Fixture f;
    f.bridge->keychain = u"rt-old"_s;
    if (cached)
        f.cacheUser();
    if (status == 0)
        f.bridge->offline = true;
    else if (status != 401)
        f.server.script(u"/api/v1/auth/refresh"_s, FakeResponse::empty(status), 1);
    QCoro::waitFor(f.session->boot());
    QCOMPARE(f.session->status(), u"signedOut"_s);
    QVERIFY(!f.bridge->keychain);
    QVERIFY(!f.store->get(u"vell.user"_s));
    QVERIFY(f.bridge->commands.contains(u"session_clear"_s));
}

void TestAccount::threeCallersShareOneRefresh()
{
    Fixture f;
    f.bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
    f.server.delay(u"/api/v1/auth/refresh"_s, 150, 1);
    auto a = f.session->accessToken();
    auto b = f.session->accessToken();
    auto c = f.session->accessToken();
    const Result<QString> ra = QCoro::waitFor(std::move(a));
    const Result<QString> rb = QCoro::waitFor(std::move(b));
    const Result<QString> rc = QCoro::waitFor(std::move(c));
    QVERIFY(ra && rb && rc);
    QCOMPARE(rb.value(), ra.value());
    QCOMPARE(rc.value(), ra.value());
    QCOMPARE(f.count(u"/api/v1/auth/refresh"_s), 1);
    // Settled: the next caller reuses the token it brought.
    QVERIFY(QCoro::waitFor(f.session->accessToken()));
    QCOMPARE(f.count(u"/api/v1/auth/refresh"_s), 1);
}

void TestAccount::lateRefreshIsVoid_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("sign-out during a refresh") << u"signOut"_s;
    QTest::addRow("another member signs in during a refresh") << u"signIn"_s;
    QTest::addRow("sign-out during the boot refresh") << u"boot"_s;
}

// A refresh answered after the member left (or someone else came) stores and shows nothing.
void TestAccount::lateRefreshIsVoid()
{
    QFETCH(QString, path);
    Fixture f;
    f.service.addAccount({ u"kai@example.com"_s, u"pw"_s, Json { { "id", "u-2" }, { "email", "kai@example.com" } } });
    f.server.delay(u"/api/v1/auth/refresh"_s, 300, 1);
    std::optional<QCoro::Task<>> booting;
    std::optional<QCoro::Task<Result<QString>>> refreshing;
    if (path == u"boot") {
        f.bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
        f.cacheUser();
        booting.emplace(f.session->boot());
    } else {
        QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
        f.session->setClock([] { return QDateTime::currentMSecsSinceEpoch() + 3600'000; });
        refreshing.emplace(f.session->accessToken());
    }
    QTRY_COMPARE(f.count(u"/api/v1/auth/refresh"_s), 1);
    if (path == u"signIn") {
        QVERIFY(QCoro::waitFor(f.session->login(u"kai@example.com"_s, u"pw"_s)));
    } else {
        f.session->logout();
        QTRY_COMPARE(f.session->status(), u"signedOut"_s);
    }
    const std::optional<QString> stored = f.bridge->keychain;
    const auto saves = f.bridge->commands.count(u"session_save"_s);
    QSignalSpy changes(f.session.get(), &SessionStore::changed);

    if (booting)
        QCoro::waitFor(std::move(*booting));
    if (refreshing) {
        const Result<QString> late = QCoro::waitFor(std::move(*refreshing));
        QVERIFY(!late);
    }
    QVERIFY(f.server.paths().count(u"/api/v1/auth/refresh"_s) == 1);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(f.bridge->keychain, stored);
    QCOMPARE(f.bridge->commands.count(u"session_save"_s), saves);
    if (path == u"signIn") {
        QCOMPARE(f.session->userId(), u"u-2"_s);
        QVERIFY(parseJson(*f.store->get(u"vell.user"_s))["id"] == Json("u-2"));
    } else {
        QCOMPARE(f.session->status(), u"signedOut"_s);
        QVERIFY(!f.store->get(u"vell.user"_s));
    }
}

void TestAccount::heldTokenServesEveryCall()
{
    Fixture f;
    f.service.accessLifetimeSeconds = 3600;
    QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
    QString first;
    for (int i = 0; i < 3; ++i) {
        const Result<QString> token = QCoro::waitFor(f.session->accessToken());
        QVERIFY(token && !token.value().isEmpty());
        QVERIFY(QCoro::waitFor(f.client->profile(token.value())));
        if (i == 0)
            first = token.value();
        QCOMPARE(token.value(), first);
    }
    QCOMPARE(f.count(u"/api/v1/auth/login"_s), 1);
    QCOMPARE(f.count(u"/api/v1/auth/refresh"_s), 0);
    QCOMPARE(f.bridge->commands.count(u"session_save"_s), 1);
}

void TestAccount::tokenLifetimeBoundary()
{
    Fixture f;

    f.bridge->keychain = QString::fromLatin1(FakeService::DemoUploadToken);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    f.session->setClock([now] { return now; });
    AuthResult auth { FakeService::makeJwt(now / 1000 + 61), QString::fromLatin1(FakeService::DemoUploadToken),
        Json { { "id", "u-demo-1" } } };
    QVERIFY(QCoro::waitFor(f.session->adopt(auth)));
    QCOMPARE(QCoro::waitFor(f.session->accessToken()).value(), auth.accessToken);
    QCOMPARE(f.count(u"/api/v1/auth/refresh"_s), 0);

    auth.accessToken = FakeService::makeJwt(now / 1000 + 60);
    QVERIFY(QCoro::waitFor(f.session->adopt(auth)));
    const Result<QString> renewed = QCoro::waitFor(f.session->accessToken());
    QVERIFY(renewed);
    QVERIFY(renewed.value() != auth.accessToken);
    QCOMPARE(f.count(u"/api/v1/auth/refresh"_s), 1);
}

void TestAccount::refusedRefreshSignsOutButBearer401DoesNot()
{
    Fixture f;
    QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
    // A Bearer call refused with 401 is the caller's failure; the member stays.
    const Result<Json> refused = QCoro::waitFor(f.client->profile(u"stale"_s));
    QVERIFY(!refused && refused.failure().isService(401));
    QCOMPARE(f.session->status(), u"signedIn"_s);
    // The access token runs out and the service refuses the refresh: signed out, all gone.
    f.session->setClock([] { return QDateTime::currentMSecsSinceEpoch() + 3600'000; });
    f.server.script(u"/api/v1/auth/refresh"_s, FakeResponse::json(Json { { "error", "invalid_token" } }, 401), 1);
    const Result<QString> token = QCoro::waitFor(f.session->accessToken());
    QVERIFY(!token && token.failure().isService(401));
    QCOMPARE(f.session->status(), u"signedOut"_s);
    QVERIFY(!f.bridge->keychain);
    QVERIFY(!f.store->get(u"vell.user"_s));
    // A 500 instead leaves the session as it was.
    QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
    f.server.script(u"/api/v1/auth/refresh"_s, FakeResponse::empty(500), 1);
    QVERIFY(!QCoro::waitFor(f.session->accessToken()));
    QCOMPARE(f.session->status(), u"signedIn"_s);
    QVERIFY(f.bridge->keychain);
}

void TestAccount::loginTrimsTheEmailOnly()
{
    Fixture f;
    f.service.addAccount(
        { u"kai@example.com"_s, u" spaced pw "_s, Json { { "id", "u-2" }, { "email", "kai@example.com" } } });
    QSignalSpy changes(f.session.get(), &SessionStore::changed);
    QVERIFY(QCoro::waitFor(f.session->login(u"  kai@example.com \n"_s, u" spaced pw "_s)));
    const Json sent = parseJson(f.server.requests().last().body);
    QVERIFY(sent["email"] == Json("kai@example.com"));
    QVERIFY(sent["password"] == Json(" spaced pw "));
    QCOMPARE(f.session->status(), u"signedIn"_s);
    QCOMPARE(changes.count(), 1);
    QVERIFY(parseJson(*f.store->get(u"vell.user"_s))["id"] == Json("u-2"));
}

void TestAccount::uploadTokenSignsIn()
{
    Fixture f;
    QVERIFY(QCoro::waitFor(f.session->loginWithToken(u"\n vell-demo-upload-token \n"_s)));
    QVERIFY(parseJson(f.server.requests().last().body)["refreshToken"] == Json("vell-demo-upload-token"));
    QCOMPARE(f.session->displayName(), u"Mika Sato"_s);
    QVERIFY(f.bridge->keychain && f.bridge->keychain->startsWith(u"rt-"_s));
    const Result<Done> bad = QCoro::waitFor(f.session->loginWithToken(u"expired"_s));
    QVERIFY(!bad);
    QCOMPARE(SessionStore::tokenMessage(bad.failure()).key, u"login.errToken"_s);
}

void TestAccount::failedSaveLeavesTheStateAlone_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("key");
    QTest::addRow("locked") << u"The keyring is locked"_s << u"login.errKeyring"_s;
    QTest::addRow("no keyring service") << u"no credential store: No keychain service available"_s
                                        << u"login.errNoKeyring"_s;
}

void TestAccount::failedSaveLeavesTheStateAlone()
{
    QFETCH(QString, error);
    QFETCH(QString, key);
    Fixture f;
    QCoro::waitFor(f.session->boot());
    f.bridge->failSave = true;
    f.bridge->saveError = error;
    const Result<Done> r = QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s));
    QVERIFY(!r);
    QCOMPARE(r.failure().message, error);
    QCOMPARE(SessionStore::passwordMessage(r.failure()).key, key);
    QCOMPARE(SessionStore::tokenMessage(r.failure()).key, key);
    // Nothing of the refused session is held: the next call has no token.
    QVERIFY(!QCoro::waitFor(f.session->accessToken()));
    QCOMPARE(f.session->status(), u"signedOut"_s);
    QVERIFY(!f.store->get(u"vell.user"_s));
}

void TestAccount::logoutIsLocal()
{
    Fixture f;
    QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
    QSignalSpy ids(f.session.get(), &SessionStore::userIdChanged);
    const auto before = f.server.requests().size();
    f.session->logout();
    QTRY_COMPARE(f.session->status(), u"signedOut"_s);
    QCOMPARE(f.server.requests().size(), before);
    QVERIFY(!f.bridge->keychain);
    QVERIFY(!f.store->get(u"vell.user"_s));
    QCOMPARE(ids.count(), 1);
    QCOMPARE(ids.first().first().toString(), QString());
}

void TestAccount::refreshTokenOnlyInTheCredentialStore()
{
    Fixture f;
    QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
    QVERIFY(QCoro::waitFor(f.session->loginWithToken(QString::fromLatin1(FakeService::DemoUploadToken))));
    const QString refresh = *f.bridge->keychain;
    QVERIFY(!refresh.isEmpty());
    // Not in the cached user, nor anywhere in the store's file.
    QVERIFY(!f.store->get(u"vell.user"_s)->contains(refresh));
    QFile file(f.store->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains(refresh.toUtf8()));
    QVERIFY(!bytes.contains(FakeService::DemoUploadToken));
}

void TestAccount::passwordMapping_data()
{
    QTest::addColumn<int>("kind"); // 0 network, 1 service, 2 other
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("key");
    QTest::addRow("network") << 0 << 0 << u"refused"_s << u"login.errNetwork"_s;
    QTest::addRow("401 social") << 1 << 401 << u"Account uses SOCIAL LOGIN only"_s << u"login.errSocialOnly"_s;
    QTest::addRow("401 other") << 1 << 401 << u"Invalid email or password"_s << u"login.errWrong"_s;
    QTest::addRow("400") << 1 << 400 << u"bad"_s << u"login.errInvalid"_s;
    QTest::addRow("429") << 1 << 429 << u"slow down"_s << u"login.errTooMany"_s;
    QTest::addRow("503") << 1 << 503 << u"HTTP 503"_s << u"login.errStatus"_s;
    QTest::addRow("other") << 2 << 0 << u"keyring"_s << u"login.errGeneric"_s;
}

void TestAccount::passwordMapping()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, key);
    const Failure f = kind == 0 ? Failure::network(message)
        : kind == 1             ? Failure::service(status, message)
                                : Failure::other(message);
    const Message m = SessionStore::passwordMessage(f);
    QCOMPARE(m.key, key);
    if (key == u"login.errStatus")
        QCOMPARE(m.values.value(u"status"_s).toInt(), 503);
}

void TestAccount::tokenMapping()
{
    QCOMPARE(SessionStore::tokenMessage(Failure::network(u"x"_s)).key, u"login.errNetwork"_s);
    QCOMPARE(SessionStore::tokenMessage(Failure::service(401, u"x"_s)).key, u"login.errToken"_s);
    QCOMPARE(SessionStore::tokenMessage(Failure::service(400, u"x"_s)).key, u"login.errGeneric"_s);
}

void TestAccount::profileLoadsAndResets()
{
    Fixture f;
    ProfileStore profile(f.client.get(), f.session.get());
    QVERIFY(QCoro::waitFor(f.session->login(u"mika@example.com"_s, u"sing-along"_s)));
    QSignalSpy changes(&profile, &ProfileStore::changed);
    QStringList statuses;
    connect(&profile, &ProfileStore::changed, &profile, [&] { statuses << profile.status(); });
    QCoro::waitFor(profile.run());
    QCOMPARE(statuses, (QStringList { u"loading"_s, u"ready"_s }));
    QCOMPARE(profile.displayName(), u"Mika Sato"_s);
    // A second load keeps showing what it has.
    statuses.clear();
    QCoro::waitFor(profile.run());
    QVERIFY(!statuses.contains(u"loading"_s));
    QCOMPARE(f.count(u"/api/v1/users/me"_s), 2);
    // A failed load with a profile held stays "ready", a 401 is "error".
    f.server.script(u"/api/v1/users/me"_s, FakeResponse::empty(500), 1);
    QCoro::waitFor(profile.run());
    QCOMPARE(profile.status(), u"ready"_s);
    f.server.script(u"/api/v1/users/me"_s, FakeResponse::empty(401), 1);
    QCoro::waitFor(profile.run());
    QCOMPARE(profile.status(), u"error"_s);
    QCOMPARE(profile.displayName(), u"Mika Sato"_s);

    // Someone else signs in: the old profile is gone before the new one loads.
    f.service.addAccount({ u"kai@example.com"_s, u"pw"_s, Json { { "id", "u-2" }, { "email", "kai@example.com" } } });
    QVERIFY(QCoro::waitFor(f.session->login(u"kai@example.com"_s, u"pw"_s)));
    QCOMPARE(profile.status(), u"idle"_s);
    QVERIFY(profile.state().profile.is_null());
}

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
