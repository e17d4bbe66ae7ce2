// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/update.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <optional>

namespace vell {

class Bridge;

// The update flow of the main window: checks in the background, offers the update in the update
// bar and on the account panel's version line, downloads and installs it, restarts.
class UpdateStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the main window's interface root")
    // The record
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString current READ current NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)
    // Installing replaces the program; when false the package is offered for download instead.
    Q_PROPERTY(bool installable READ installable NOTIFY changed)
    // The update bar: its text (with {version} and {pct}), its button and whether the glyph turns
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(QString barTextKey READ barTextKey NOTIFY changed)
    Q_PROPERTY(QString installKey READ installKey NOTIFY changed)
    // The version line of the account panel
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(bool hasButton READ hasButton CONSTANT)
    Q_PROPERTY(QString buttonKey READ buttonKey NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
public:
    enum class Status { Idle, Checking, Available, None, Error, Downloading };

    static constexpr int FirstCheckMs = 4000;
    static constexpr int CheckIntervalMs = 21'600'000; // 6 hours

    struct State {
        Status status = Status::Idle;
        QString current = QStringLiteral(VELL_VERSION);
        std::optional<QString> version;
        double progress = 0;
        bool dismissed = false;
        bool installable = true;
        bool operator==(const State &) const = default;
    };

    explicit UpdateStore(Bridge *bridge, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    static QString statusName(Status status);
    QString status() const { return statusName(m_state.status); }
    QString current() const { return m_state.current; }
    QString version() const { return m_state.version.value_or(QString()); }
    double progress() const { return m_state.progress; }
    bool dismissed() const { return m_state.dismissed; }
    bool installable() const { return m_state.installable; }

    bool barVisible() const;
    bool downloading() const { return m_state.status == Status::Downloading; }
    int percent() const;
    QString barTextKey() const;
    QString installKey() const;

    QString versionLine() const;
    bool hasButton() const;
    QString buttonKey() const;
    bool buttonEnabled() const;

    // Looks for an update; nothing outside the desktop program or while a check or a download runs.
    Q_INVOKABLE void check();
    // Downloads and installs the update of the last check, then restarts. Where the program
    // cannot be replaced, opens the package's address instead.
    Q_INVOKABLE void install();
    // Closes the update bar for the rest of the run.
    Q_INVOKABLE void dismiss();
    // The version line's button: installs when an update is available, checks otherwise.
    Q_INVOKABLE void press();

    // The main window appeared (first check after FirstCheckMs, then one every CheckIntervalMs
    // counted from now) or went away (no more checks).
    void setScheduled(bool on);
    bool scheduled() const { return m_every.isActive() || m_first.isActive(); }
    // Tests shorten the schedule.
    void setSchedule(int firstMs, int everyMs);

Q_SIGNALS:
    void changed();
    // A check or an installation failed, with the reason (for the error report; never shown).
    void failed(const QString &error);

private:
    QCoro::Task<> runCheck();
    QCoro::Task<> runInstall(UpdateOffer offer);
    void replace(State next);

    QPointer<Bridge> m_bridge;
    State m_state;
    std::optional<UpdateOffer> m_offer;
    qint64 m_downloaded = 0;
    qint64 m_total = 0;
    QTimer m_first;
    QTimer m_every;
};

} // namespace vell
