// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/bridge/previewbridge.h"

#include <QTest>

using namespace Qt::StringLiterals;
using vell::Json;

// Checks the bridge that stands in when the interface runs outside the shell. A command settles as
// a failure before its task is returned, while the token calls, the events and the fetch are
// answered by the bridge object itself. Each test builds its own bridge for the production
// deployment, so nothing one test stores can reach another. QCoro::waitFor turns the returned
// tasks into plain results.
class TestPreviewBridge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsRejectAtOnce();
    void refreshTokenLivesInMemoryOnly();
    void eventsStayInTheWindow();
    void fetchKeepsTheScope();
};

void TestPreviewBridge::commandsRejectAtOnce()
{
    vell::PreviewBridge bridge(vell::Deployment::production());
    QVERIFY(!bridge.inShell());
    auto task = bridge.callCommand(u"overlay_status"_s);
    // Already settled: no event loop turn needed.
    QVERIFY(task.isReady());
    // The task is moved in because a QCoro task cannot be copied; isReady() had to be asked before
    // this.
    const vell::Reply reply = QCoro::waitFor(std::move(task));
    QVERIFY(!reply.ok);
    QVERIFY(reply.error.startsWith(u"overlay_status: "_s));
    QCOMPARE(reply.error, vell::PreviewBridge::rejectionText(u"overlay_status"_s));
}

void TestPreviewBridge::refreshTokenLivesInMemoryOnly()
{
    {
        vell::PreviewBridge bridge(vell::Deployment::production());
        QVERIFY(QCoro::waitFor(bridge.loadRefreshToken()).value.is_null());
        QVERIFY(QCoro::waitFor(bridge.saveRefreshToken(u"rt-1"_s)).ok);
        // The token comes back as a JSON string, while an absent one is JSON null rather than an
        // empty string.
        QVERIFY(QCoro::waitFor(bridge.loadRefreshToken()).value == Json("rt-1"));
        QVERIFY(QCoro::waitFor(bridge.clearRefreshToken()).ok);
        QVERIFY(QCoro::waitFor(bridge.loadRefreshToken()).value.is_null());
        QVERIFY(QCoro::waitFor(bridge.saveRefreshToken(u"rt-2"_s)).ok);
    }
    // A "reload" (a new bridge) has forgotten it.
    vell::PreviewBridge again(vell::Deployment::production());
    QVERIFY(QCoro::waitFor(again.loadRefreshToken()).value.is_null());
}

void TestPreviewBridge::eventsStayInTheWindow()
{
    vell::PreviewBridge bridge(vell::Deployment::production());
    QObject context;
    QList<Json> seen;
    bridge.listen(u"vell:lines"_s, &context, [&](const Json &p) { seen << p; });
    bridge.emitAll(u"vell:lines"_s, Json::array({ 1 }));
    bridge.emitAll(u"vell:other"_s, Json::array({ 2 }));
    // The listener counts as the main window: it hears emitAll and emitTo "main", but not an event
    // addressed to "overlay". So 1 and 4 arrive, 2 has another name and 3 another window.
    bridge.emitTo(u"overlay"_s, u"vell:lines"_s, Json::array({ 3 }));
    bridge.emitTo(u"main"_s, u"vell:lines"_s, Json::array({ 4 }));
    QVERIFY(seen == (QList<Json> { Json::array({ 1 }), Json::array({ 4 }) }));
}

void TestPreviewBridge::fetchKeepsTheScope()
{
    vell::PreviewBridge bridge(vell::Deployment::production());
    vell::FetchRequest request;
    request.url = QUrl(u"https://example.com/"_s);
    const auto response = QCoro::waitFor(bridge.shellFetch(request));
    QVERIFY(response.failed());
}

QTEST_GUILESS_MAIN(TestPreviewBridge)
#include "tst_previewbridge.moc"
