// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/commands/eventbus.h"

namespace vell::backend {

void EventBus::emitAll(const QString &event, const vell::Json &payload)
{
    Q_EMIT delivered(QString(), event, payload);
}

void EventBus::emitTo(const QString &label, const QString &event, const vell::Json &payload)
{
    Q_EMIT delivered(label, event, payload);
}

} // namespace vell::backend
