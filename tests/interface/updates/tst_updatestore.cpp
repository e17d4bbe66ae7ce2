// SPDX-License-Identifier: GPL-3.0-or-later
// The update store against a bridge whose updater the test scripts.
#include "interface/updates/updatestore.h"
#include "support/fakebridge.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

// The shell's updater, scripted: what a check finds, and the events a download reports.
class UpdaterBridge : public test::FakeBridge
{
public:
    using FakeBridge::FakeBridge;

    QCoro::Task<UpdateCheck> checkForUpdate() override
    {
        ++checks;
        QTimer t;
        t.setSingleShot(true);
        t.start(checkMs);
        co_await t;
        co_return UpdateCheck(found); // a copy: co_return moves from a member it is given
    }
    QCoro::Task<std::optional<QString>> runningVersion() override { co_return std::optional<QString>(version); }
    QCoro::Task<QString> downloadAndInstall(UpdateOffer offer, UpdateListener onEvent) override
    {
        installed.append(offer.version);
        for (const UpdateEvent &event : events) {
            QTimer t;
            t.setSingleShot(true);
            t.start(5);
            co_await t;
            onEvent(event);
        }
        co_return QString(installError);
    }
    void restart() override { ++restarts; }

    UpdateCheck found;
    std::optional<QString> version = u"0.2.4"_s;
    int checkMs = 5;
    QList<UpdateEvent> events;
    QString installError;
    int checks = 0;
    QStringList installed;
    int restarts = 0;
};

UpdateOffer offer(const QString &version, bool installable = true)
{
    UpdateOffer o;
    o.version = version;
    o.current = u"0.2.4"_s;
    o.url = QUrl(u"https://updates.example/mabble-vell-"_s + version);
    o.installable = installable;
    return o;
}

UpdateEvent started(std::optional<qint64> length)
{
    return { UpdateEvent::Kind::Started, length, 0 };
}
UpdateEvent chunk(qint64 bytes)
{
    return { UpdateEvent::Kind::Progress, std::nullopt, bytes };
}
UpdateEvent finished()
{
    return { UpdateEvent::Kind::Finished, std::nullopt, 0 };
}

} // namespace

class TestUpdateStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsIdle();
    void checkOutcomes_data();
    void checkOutcomes();
    void failedCheckKeepsTheOtherFields();
    void oneCheckAtATime();
    void installShowsProgressThenRestarts();
    void unknownLengthKeepsProgressAtZero();
    void failedInstallShowsError();
    void dismissHoldsAcrossChecks();
    void notInstallableOffersTheDownload();
    void schedule();
    void previewModeNeverChecks();
};

void TestUpdateStore::startsIdle()
{
    UpdaterBridge bridge;
    UpdateStore store(&bridge);
    QCOMPARE(store.status(), u"idle"_s);
    // Until a check asks the updater, the version the build was made with.
    QCOMPARE(store.current(), QStringLiteral(VELL_VERSION));
    QCOMPARE(store.versionLine(), u"Mabble Vell v"_s + QStringLiteral(VELL_VERSION));
    QCOMPARE(store.buttonKey(), u"update.check"_s);
    QVERIFY(store.hasButton() && store.buttonEnabled() && !store.barVisible());
    store.install(); // nothing found yet: nothing to install
    QCOMPARE(store.status(), u"idle"_s);
    QVERIFY(bridge.installed.isEmpty());
}

void TestUpdateStore::checkOutcomes_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("versionKnown");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("buttonKey");
    QTest::addColumn<bool>("bar");
    QTest::newRow("update") << true << QString() << true << u"available"_s << u"update.install"_s << true;
    QTest::newRow("none") << false << QString() << true << u"none"_s << u"update.none"_s << false;
    QTest::newRow("check fails") << false << u"invalid value for `pub_date`: x"_s << true << u"error"_s
                                 << u"update.error"_s << false;
    QTest::newRow("version unknown") << true << QString() << false << u"error"_s << u"update.error"_s << false;
}

void TestUpdateStore::checkOutcomes()
{
    QFETCH(bool, offered);
    QFETCH(QString, error);
    QFETCH(bool, versionKnown);
    QFETCH(QString, status);
    QFETCH(QString, buttonKey);
    QFETCH(bool, bar);
    UpdaterBridge bridge;
    if (offered)
        bridge.found.offer = offer(u"0.2.5"_s);
    bridge.found.error = error;
    bridge.version = versionKnown ? std::optional<QString>(u"0.2.4-local"_s) : std::nullopt;
    UpdateStore store(&bridge);
    QSignalSpy failures(&store, &UpdateStore::failed);
    store.check();
    QCOMPARE(store.status(), u"checking"_s);
    QCOMPARE(store.buttonKey(), u"update.checking"_s);
    QTRY_VERIFY(store.status() != u"checking"_s);
    QCOMPARE(store.status(), status);
    QCOMPARE(failures.count(), status == u"error" ? 1 : 0);
    if (!error.isEmpty())
        QCOMPARE(failures.first().first().toString(), error);
    QCOMPARE(store.buttonKey(), buttonKey);
    QCOMPARE(store.barVisible(), bar);
    QCOMPARE(store.barTextKey(), u"update.ready"_s);
    if (status != u"error")
        QCOMPARE(store.current(), u"0.2.4-local"_s); // the platform's answer replaces the built-in one
    QCOMPARE(store.version(), status == u"available" ? u"0.2.5"_s : QString());
}

void TestUpdateStore::failedCheckKeepsTheOtherFields()
{
    UpdaterBridge bridge;
    bridge.found.offer = offer(u"0.2.5"_s);
    UpdateStore store(&bridge);
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    bridge.found = UpdateCheck { std::nullopt, u"the update server answered 502"_s };
    store.check();
    QTRY_COMPARE(store.status(), u"error"_s);
    QCOMPARE(store.version(), u"0.2.5"_s);
    QCOMPARE(store.buttonKey(), u"update.error"_s);
    QVERIFY(!store.barVisible());
}

// While a check runs, neither another check nor the version button does anything.
void TestUpdateStore::oneCheckAtATime()
{
    UpdaterBridge bridge;
    bridge.checkMs = 100;
    UpdateStore store(&bridge);
    store.check();
    QVERIFY(!store.buttonEnabled());
    store.check();
    store.press();
    QCOMPARE(bridge.checks, 1);
    QTRY_COMPARE(store.status(), u"none"_s);
    QVERIFY(store.buttonEnabled());
    store.press(); // after "none" the button checks again
    QCOMPARE(bridge.checks, 2);
}

// 5,000,000 bytes announced, three chunks of 2,000,000: 40 %, 80 %, then 100 %, never above.
void TestUpdateStore::installShowsProgressThenRestarts()
{
    UpdaterBridge bridge;
    bridge.found.offer = offer(u"0.2.5"_s);
    bridge.events = { started(5'000'000), chunk(2'000'000), chunk(2'000'000), chunk(2'000'000), finished() };
    UpdateStore store(&bridge);
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    QList<int> seen;
    connect(&store, &UpdateStore::changed, this, [&] { seen.append(store.percent()); });
    store.press(); // available: the version button installs
    QCOMPARE(store.status(), u"downloading"_s);
    QVERIFY(store.barVisible() && store.downloading());
    QCOMPARE(store.barTextKey(), u"update.progress"_s);
    QCOMPARE(store.buttonKey(), u"update.downloading"_s);
    QVERIFY(!store.buttonEnabled());
    store.install(); // a second click while downloading starts nothing
    QTRY_COMPARE(bridge.restarts, 1);
    QCOMPARE(bridge.installed, QStringList { u"0.2.5"_s });
    QCOMPARE(seen, (QList<int> { 0, 40, 80, 100 }));
    QCOMPARE(store.progress(), 1.0);
}

void TestUpdateStore::unknownLengthKeepsProgressAtZero()
{
    UpdaterBridge bridge;
    bridge.found.offer = offer(u"0.2.5"_s);
    bridge.events = { started(std::nullopt), chunk(2'000'000), chunk(2'000'000), finished() };
    UpdateStore store(&bridge);
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    store.install();
    QTRY_COMPARE(bridge.restarts, 1);
    QCOMPARE(store.percent(), 0);
}

void TestUpdateStore::failedInstallShowsError()
{
    UpdaterBridge bridge;
    bridge.found.offer = offer(u"0.2.5"_s);
    bridge.events = { started(100), chunk(60) };
    bridge.installError = u"the signature does not match the package"_s;
    UpdateStore store(&bridge);
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    QSignalSpy failures(&store, &UpdateStore::failed);
    store.install();
    QTRY_COMPARE(store.status(), u"error"_s);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().first().toString(), u"the signature does not match the package"_s);
    QCOMPARE(bridge.restarts, 0);
    QVERIFY(!store.barVisible());
    QCOMPARE(store.buttonKey(), u"update.error"_s);
    // The next check finds the update again and offers it anew.
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    QVERIFY(store.barVisible());
}

// After "Later" the bar stays away, even when a later check finds the update again; the
// version line still offers to install.
void TestUpdateStore::dismissHoldsAcrossChecks()
{
    UpdaterBridge bridge;
    bridge.found.offer = offer(u"0.2.5"_s);
    UpdateStore store(&bridge);
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    store.dismiss();
    QVERIFY(!store.barVisible());
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    QVERIFY(store.dismissed());
    QVERIFY(!store.barVisible());
    QCOMPARE(store.buttonKey(), u"update.install"_s);
    QVERIFY(store.buttonEnabled());
    // The version line's button installs it.
    bridge.events = { started(10), chunk(10), finished() };
    store.press();
    QCOMPARE(store.status(), u"downloading"_s);
    QCOMPARE(store.buttonKey(), u"update.downloading"_s);
    QVERIFY(!store.buttonEnabled());
    QVERIFY(!store.barVisible()); // still dismissed
    QTRY_COMPARE(bridge.restarts, 1);
    QCOMPARE(bridge.installed, QStringList { u"0.2.5"_s });
}

void TestUpdateStore::notInstallableOffersTheDownload()
{
    UpdaterBridge bridge;
    bridge.found.offer = offer(u"0.2.5"_s, false);
    UpdateStore store(&bridge);
    store.check();
    QTRY_COMPARE(store.status(), u"available"_s);
    QVERIFY(!store.installable());
    QCOMPARE(store.installKey(), u"update.download"_s);
    QCOMPARE(store.buttonKey(), u"update.download"_s);
    QCOMPARE(store.barTextKey(), u"update.available"_s);
    store.install();
    QCOMPARE(bridge.opened, QList<QUrl> { QUrl(u"https://updates.example/mabble-vell-0.2.5"_s) });
    QVERIFY(bridge.installed.isEmpty());
    QCOMPARE(store.status(), u"available"_s);
}

// First check after the first delay, then one per interval counted from the same moment,
// until the window goes away.
void TestUpdateStore::schedule()
{
    QCOMPARE(UpdateStore::FirstCheckMs, 4000);
    QCOMPARE(UpdateStore::CheckIntervalMs, 6 * 3600 * 1000);
    UpdaterBridge bridge;
    UpdateStore store(&bridge);
    store.setSchedule(60, 300);
    store.setScheduled(true);
    QCOMPARE(bridge.checks, 0);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.checks, 1, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(bridge.checks, 2, 2000);
    store.setScheduled(false);
    QVERIFY(!store.scheduled());
    QTest::qWait(700);
    QCOMPARE(bridge.checks, 2);
}

void TestUpdateStore::previewModeNeverChecks()
{
    UpdaterBridge bridge(false);
    UpdateStore store(&bridge);
    QVERIFY(!store.hasButton());
    store.setSchedule(10, 20);
    store.setScheduled(true);
    QVERIFY(!store.scheduled());
    store.check();
    store.press();
    QCOMPARE(store.status(), u"idle"_s);
    QCOMPARE(bridge.checks, 0);
}

QTEST_GUILESS_MAIN(TestUpdateStore)
#include "tst_updatestore.moc"
