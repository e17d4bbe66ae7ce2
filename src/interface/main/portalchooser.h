// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWindow;

namespace vell {

// The desktop's own file chooser, through the xdg desktop portal on the session bus.
class PortalChooser : public QObject
{
    Q_OBJECT
public:
    // Cancelled: no file. Failed: the portal could not show a chooser (the caller falls back).
    enum class Outcome { Chosen, Cancelled, Failed };
    using Done = std::function<void(Outcome, const QUrl &)>;

    explicit PortalChooser(QObject *parent = nullptr);

    // Whether a portal is running or can be started on the session bus.
    static bool available();

    // Asks for one lyrics file (.lrc, .txt or plain text) above `parent`, starting in `folder`.
    void open(QWindow *parent, const QString &title, const QString &filterName, const QUrl &folder, Done done);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    void finish(Outcome outcome, const QUrl &file);

    Done m_done;
    QString m_requestPath;
};

} // namespace vell
