// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/reply.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <functional>

namespace vell::backend {

// The system's own commands: name → handler. Synchronous handlers run to completion on the
// calling (GUI) thread; asynchronous ones decode their arguments there and then hand their work
// to `runOnWorker`, so replies may come back in any order.
class CommandTable
{
public:
    using SyncHandler = std::function<Reply(const Json &args)>;
    using AsyncHandler = std::function<QCoro::Task<Reply>(Json args)>;

    CommandTable();
    ~CommandTable();
    CommandTable(const CommandTable &) = delete;
    CommandTable &operator=(const CommandTable &) = delete;

    void addSync(const QString &name, SyncHandler handler);
    void addAsync(const QString &name, AsyncHandler handler);
    bool contains(const QString &name) const;
    QStringList names() const;

    // "Command {name} not found" for a name outside the table.
    QCoro::Task<Reply> dispatch(QString name, Json args);
    // For callers without an event loop of their own (the CLI drives one around this).
    Reply dispatchBlocking(const QString &name, Json args);

    // Runs `work` on the command runtime's worker pool and resumes the caller on its own thread.
    QCoro::Task<Reply> runOnWorker(std::function<Reply()> work);
    QThreadPool *pool() { return &m_pool; }

private:
    struct Entry {
        SyncHandler sync;
        AsyncHandler async;
    };
    QHash<QString, Entry> m_entries;
    QThreadPool m_pool;
};

} // namespace vell::backend
