// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace vell {

class Bridge;

// The error-report service's project key: "scheme://publickey@host[:port]/project".
struct Dsn {
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString project;

    static std::optional<Dsn> parse(const QString &text);
    // Where envelopes go: the same host, "/api/{project}/envelope/".
    QUrl envelopeUrl() const;
    // The auth header's value, built from the public key (never a secret key).
    QByteArray authHeader(qint64 timestampSeconds) const;
};

// Takes tokens, e-mail addresses and the given personal texts out of a report text.
QString scrubText(QString text, const QStringList &personal = {});

// A performance trace: one transaction with the spans it is made of (times in ms since the epoch).
struct Trace {
    struct Span {
        QString op;
        QString description;
        qint64 startMs = 0;
        qint64 endMs = 0;
    };
    QString name;
    QString op;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QList<Span> spans;
};

// Sends the interface's failures to the error-report service as envelopes. Never blocks the
// caller: reports are queued and sent one at a time in the background. A token bucket keeps a
// failure that repeats every frame from flooding the ingest, and a repeat of the same text
// within a minute is counted rather than sent.
class ErrorReporter : public QObject
{
    Q_OBJECT
public:
    static constexpr auto Release = "mabble-vell@0.2.4";
    static constexpr auto Environment = "production";
    static constexpr auto Client = "mabble-vell/0.2.4";
    static constexpr int BurstSize = 10; // reports at once
    static constexpr int RefillMs = 6000; // one more report allowed every 6 s
    static constexpr int RepeatWindowMs = 60000;
    static constexpr int QueueLimit = 20; // reports waiting, in memory and on disk
    static constexpr int RetryMs = 30000; // first pause after the ingest could not be reached
    static constexpr int MaxRetryMs = 600000;
    static constexpr int BreadcrumbLimit = 30;

    struct Tags {
        QString surface; // "main" or "overlay"
        QString runtime; // "desktop" inside the program, else "browser"
        QString platform; // "mac", "windows" or "linux"
    };

    ErrorReporter(Bridge *bridge, const QString &dsn, Tags tags, QObject *parent = nullptr);

    // The reported member: only an id, or none.
    void setUser(const QString &id);
    // Texts that must never leave in a report (the member's name and address, live tokens).
    void setPersonal(std::function<QStringList()> personal) { m_personal = std::move(personal); }
    // Tells whether a word of a report is a secret the program knows (a token it handled).
    void setSecretCheck(std::function<bool(QStringView)> check) { m_isSecret = std::move(check); }
    void addBreadcrumb(const QString &category, const QString &message);
    // Hands one failure over; false when it was dropped by the rate limit or a repeat.
    bool capture(const QString &type, const QString &message, const QString &level = QStringLiteral("error"));
    // Hands one performance trace over; false when the rate limit dropped it.
    bool trace(const Trace &trace);

    // Keeps reports not yet delivered in `folder` (one file each, owner-only), so that reports made
    // offline go out once the ingest answers again, also after a restart. Those already there are
    // queued at once.
    void setSpool(const QString &folder);
    QString spool() const { return m_spool; }
    int queued() const { return int(m_queue.size()); }
    // The pause before the next try after a failed delivery (tests shorten it).
    int retryMs = RetryMs;

    const Tags &tags() const { return m_tags; }
    bool enabled() const { return m_dsn.has_value(); }
    int sentCount() const { return m_sent; }
    int droppedCount() const { return m_dropped; }
    // The monotonic clock the limits are measured on (tests move it).
    void setClock(std::function<qint64()> ms) { m_nowMs = std::move(ms); }

    // The event record and its envelope, as sent.
    Json event(const QString &type, const QString &message, const QString &level) const;
    Json transaction(const Trace &trace) const;
    QByteArray envelope(const Json &event) const;

Q_SIGNALS:
    void delivered(int status);

private:
    struct Pending {
        QByteArray body;
        QString file; // its copy in the spool, or empty
    };
    QCoro::Task<> flush();
    void scheduleFlush();
    bool admit(const QString &key, bool repeats = false);
    void enqueue(const QByteArray &body);
    void forget(const Pending &pending);
    Json common() const;

    Bridge *m_bridge;
    std::optional<Dsn> m_dsn;
    Tags m_tags;
    QString m_userId;
    std::function<QStringList()> m_personal;
    std::function<bool(QStringView)> m_isSecret;
    QString scrub(const QString &text) const;
    Json m_breadcrumbs = Json::array();
    QList<Pending> m_queue;
    QString m_spool;
    QTimer m_retry;
    int m_retryDelay = 0;
    bool m_sending = false;
    double m_tokens = BurstSize;
    qint64 m_lastRefill = 0;
    qint64 m_pausedUntil = 0; // the ingest asked us to wait
    QHash<QString, qint64> m_recent; // text → when it was last sent
    int m_sent = 0;
    int m_dropped = 0;
    QElapsedTimer m_clock;
    std::function<qint64()> m_nowMs;
};

} // namespace vell
