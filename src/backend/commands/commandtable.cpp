// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/commands/commandtable.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace vell::backend {

using namespace Qt::StringLiterals;

CommandTable::CommandTable()
{
    m_pool.setMaxThreadCount(4);
}

CommandTable::~CommandTable()
{
    m_pool.waitForDone();
}

void CommandTable::addSync(const QString &name, SyncHandler handler)
{
    m_entries.insert(name, Entry { std::move(handler), {} });
}

void CommandTable::addAsync(const QString &name, AsyncHandler handler)
{
    m_entries.insert(name, Entry { {}, std::move(handler) });
}

bool CommandTable::contains(const QString &name) const
{
    return m_entries.contains(name);
}

QStringList CommandTable::names() const
{
    QStringList list = m_entries.keys();
    list.sort();
    return list;
}

QCoro::Task<Reply> CommandTable::dispatch(QString name, Json args)
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        co_return Reply::failure(u"Command %1 not found"_s.arg(name));
    if (!args.is_object())
        args = Json::object();
    // Arguments nest a level or two; a deeper value is refused before any handler copies it.
    for (const auto &[key, value] : args.items()) {
        if (nestsDeeperThan(value, jsonlimits::command.maxDepth - 1))
            co_return Reply::failure(
                u"invalid args `%1` for command `%2`: recursion limit exceeded"_s.arg(fromStd(key), name));
    }
    if (it->sync)
        co_return it->sync(args);
    // Copy the handler: the table may change while the task is suspended.
    const AsyncHandler handler = it->async;
    co_return co_await handler(std::move(args));
}

Reply CommandTable::dispatchBlocking(const QString &name, Json args)
{
    return QCoro::waitFor(dispatch(name, std::move(args)));
}

QCoro::Task<Reply> CommandTable::runOnWorker(std::function<Reply()> work)
{
    co_return co_await QtConcurrent::run(&m_pool, std::move(work));
}

} // namespace vell::backend
