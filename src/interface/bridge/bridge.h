// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/fetch.h"
#include "core/reply.h"
#include "core/update.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace vell {

// The interface's only door to the backend. One instance per window: in the desktop program it
// talks to the backend in this process; in preview mode (no backend) commands reject at once and
// the rest falls back to what the interface can do alone.
class Bridge : public QObject
{
    Q_OBJECT
public:
    using Listener = std::function<void(const Json &payload)>;

    using QObject::QObject;

    // Inside the desktop program (the backend is attached).
    virtual bool inShell() const = 0;
    // Platform-dependent presentation: macOS or not.
    static bool onMac();
    // "main" or "overlay" (preview mode: "main" unless it draws the overlay).
    virtual QString windowLabel() const = 0;

    // One of the table's commands. An absent `args` means an empty object.
    virtual QCoro::Task<Reply> callCommand(QString name, Json args = Json::object()) = 0;

    // Subscribes to a named event for as long as `context` lives; returns the connection.
    virtual QMetaObject::Connection listen(const QString &event, QObject *context, Listener listener) = 0;
    virtual void emitAll(const QString &event, const Json &payload) = 0;
    virtual void emitTo(const QString &label, const QString &event, const Json &payload) = 0;

    // HTTP, restricted to the deployment's origins; never throws, failures are in the response.
    virtual QCoro::Task<FetchResponse> shellFetch(FetchRequest request) = 0;

    // Refresh-token store. Shell: the session commands (their rejections reach the caller);
    // preview: held in memory for the life of the window only.
    virtual QCoro::Task<Reply> loadRefreshToken();
    virtual QCoro::Task<Reply> saveRefreshToken(QString token);
    virtual QCoro::Task<Reply> clearRefreshToken();

    // Opens a URL in the system's default handler.
    // False when nothing could open it (no browser on this desktop).
    virtual bool openExternal(const QUrl &url) = 0;

    // URLs the process was launched with (deep links), if any.
    virtual QStringList launchUrls() const { return {}; }

    // Updater and process control (desktop program only; preview mode has neither).
    using UpdateListener = std::function<void(const UpdateEvent &event)>;
    virtual QCoro::Task<UpdateCheck> checkForUpdate();
    // The version of the running program, or nullopt when it cannot be told.
    virtual QCoro::Task<std::optional<QString>> runningVersion();
    // Downloads, verifies and installs `offer`; the failure text, empty once installed.
    virtual QCoro::Task<QString> downloadAndInstall(UpdateOffer offer, UpdateListener onEvent);
    // Quits and starts the newly installed program.
    virtual void restart() { }

    // The pane where the user grants this program control of the music players.
    static QString automationSettingsUrl();

private:
    std::optional<QString> m_memoryToken;
};

// The event that carries deep-link URLs (an array of strings).
inline constexpr auto DeepLinkEvent = "vell:deep-link";

} // namespace vell
