// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/reply.h"

#include <QCoroTask>
#include <QString>

namespace vell::backend {

// The one credential item that keeps the member's refresh token (Secret Service on Linux). No copy
// of the token stays in the process: every call asks the store afresh. Calls run one at a time
// in the order they were made (the keychain library queues its jobs).
class SessionKeychain
{
public:
    static QString defaultService(); // the bundle identifier, "com.orrinmabble.vell"
    static QString account(); // "refresh-token"

    explicit SessionKeychain(QString service = defaultService());

    // The token, null when there is no item, or the store's error text.
    QCoro::Task<Reply> load() const;
    // Creates the item or replaces its secret; null or the store's error text.
    QCoro::Task<Reply> save(QString token) const;
    // Deletes the item; null also when there was none.
    QCoro::Task<Reply> clear() const;

private:
    QString m_service;
};

} // namespace vell::backend
