// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QObject>

namespace vell::backend {

// Named events from the backend to the windows and between the windows. Emitting is safe from
// any thread; listeners on the GUI thread receive events there (queued across threads).
class EventBus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Every window.
    void emitAll(const QString &event, const vell::Json &payload);
    // One window by its label ("main", "overlay").
    void emitTo(const QString &label, const QString &event, const vell::Json &payload);

Q_SIGNALS:
    // `target` is empty for every window, else a window label.
    void delivered(const QString &target, const QString &event, const vell::Json &payload);
};

} // namespace vell::backend
