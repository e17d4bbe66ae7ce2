// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace vell {

// co_await nextEmission(obj, &Obj::signal): resumes on the event loop's next turn after the
// signal fires. The resumption never runs inside the emission, so a coroutine that finishes
// (and is freed) on waking cannot pull state out from under the code that emitted.
template<typename Object, typename Signal> struct NextEmission {
    Object *object;
    Signal signal;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(object, signal, object, [handle, connection]() {
            QObject::disconnect(*connection);
            QTimer::singleShot(0, [handle] { handle.resume(); });
        });
    }
    void await_resume() const noexcept { }
};

template<typename Object, typename Signal> NextEmission<Object, Signal> nextEmission(Object *object, Signal signal)
{
    return { object, signal };
}

} // namespace vell
