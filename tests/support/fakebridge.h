// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/bridge/bridge.h"
#include "interface/storage/keyvaluestore.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QTimer>

#include <QCoroTimer>

#include <functional>

namespace vell::test {

// A bridge "inside the desktop program" whose commands are answered by the test: it records
// every call, answers from `replies` (default null), and lets the test emit events.
class FakeBridge : public Bridge
{
    Q_OBJECT
public:
    explicit FakeBridge(bool shell = true, QObject *parent = nullptr)
        : Bridge(parent)
        , m_shell(shell)
    { }

    bool inShell() const override { return m_shell; }
    QString windowLabel() const override { return label; }

    QCoro::Task<Reply> callCommand(QString name, Json args = Json::object()) override
    {
        calls.append({ name, args });
        if (handler)
            co_return handler(name, args);
        co_return replies.value(name, Reply::success());
    }

    QMetaObject::Connection listen(const QString &event, QObject *context, Listener listener) override
    {
        return connect(this, &FakeBridge::fired, context, [event, listener](const QString &name, const Json &payload) {
            if (name == event)
                listener(payload);
        });
    }
    void emitAll(const QString &event, const Json &payload) override { Q_EMIT fired(event, payload); }
    void emitTo(const QString &, const QString &event, const Json &payload) override { Q_EMIT fired(event, payload); }

    QCoro::Task<FetchResponse> shellFetch(FetchRequest request) override
    {
        fetched.append(request.url);
        if (hangFetches) {
            // Never answers while the test runs: a lookup that stays in flight.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(24 * 3600 * 1000);
            co_await timer;
        }
        FetchResponse response;
        response.networkError = QStringLiteral("no network in this test");
        co_return response;
    }
    bool openExternal(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }

    QStringList commandNames() const
    {
        QStringList names;
        for (const auto &c : calls)
            names << c.first;
        return names;
    }

    QString label = QStringLiteral("main");
    QList<QPair<QString, Json>> calls;
    // The arguments of every call of one command, in order.
    QList<Json> callsTo(const QString &name) const
    {
        QList<Json> list;
        for (const auto &[n, args] : calls)
            if (n == name)
                list << args;
        return list;
    }
    QHash<QString, Reply> replies;
    std::function<Reply(const QString &, const Json &)> handler;
    QList<QUrl> fetched;
    bool hangFetches = false;
    QList<QUrl> opened;

Q_SIGNALS:
    void fired(const QString &event, const vell::Json &payload);

private:
    bool m_shell;
};

// A member signed in from the cache (the fake bridge has no network), so the main frame shows.
inline void seedCachedMember(FakeBridge &bridge, KeyValueStore &store)
{
    bridge.replies.insert(QStringLiteral("session_load"), Reply::success(Json("rt-test")));
    store.set(QStringLiteral("vell.user"), QStringLiteral("{\"id\":\"u1\",\"email\":\"kim@example.com\"}"));
}

} // namespace vell::test
