// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/errorreports.h"

#include "interface/bridge/bridge.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

namespace vell {

using namespace Qt::StringLiterals;

std::optional<Dsn> Dsn::parse(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        return std::nullopt;
    static const QRegularExpression key(u"^[0-9a-f]{32}$"_s);
    static const QRegularExpression project(u"^[0-9]+$"_s);
    const QString path = url.path().mid(1);
    if (!key.match(url.userName()).hasMatch() || !project.match(path).hasMatch() || !url.password().isEmpty())
        return std::nullopt;
    return Dsn { url.scheme(), url.userName(), url.host(), url.port(), path };
}

QUrl Dsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(u"/api/"_s + project + u"/envelope/"_s);
    return url;
}

QByteArray Dsn::authHeader(qint64 timestampSeconds) const
{
    return "Sentry sentry_version=7, sentry_client=" + QByteArray(ErrorReporter::Client)
        + ", sentry_key=" + publicKey.toLatin1() + ", sentry_timestamp=" + QByteArray::number(timestampSeconds);
}

QString scrubText(QString text, const QStringList &personal)
{
    for (const QString &p : personal)
        if (p.trimmed().size() >= 2)
            text.replace(p, u"[redacted]"_s, Qt::CaseInsensitive);
    static const QRegularExpression email(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"_s);
    static const QRegularExpression bearer(u"(Bearer\\s+)[^\\s\"',;]+"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression named(
        u"((?:refresh_?token|access_?token|id_?token|upload_?token|poll_?token|token|password|code_?verifier|verifier|ticket|secret)[\"']?\\s*[:=]\\s*[\"']?)[^\\s\"'&,;}]+"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(u"eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+(?:\\.[A-Za-z0-9_-]*)?"_s);
    static const QRegularExpression query(u"([?&](?:code|state)=)[^&\\s]+"_s);
    // Any long opaque run of letters and digits mixed (refresh tokens, upload tokens, keys);
    // long plain words and paths stay readable.
    static const QRegularExpression opaque(u"[A-Za-z0-9_-]{24,}"_s);
    static const QRegularExpression digit(u"[0-9]"_s);
    static const QRegularExpression letter(u"[A-Za-z]"_s);
    text.replace(email, u"[email]"_s);
    text.replace(bearer, u"\\1[token]"_s);
    text.replace(named, u"\\1[redacted]"_s);
    text.replace(jwt, u"[token]"_s);
    text.replace(query, u"\\1[redacted]"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = opaque.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString run = m.captured();
        if (!run.contains(digit) || !run.contains(letter))
            continue;
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += u"[token]"_s;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString ErrorReporter::scrub(const QString &text) const
{
    QString out = text;
    if (m_isSecret) {
        static const QRegularExpression word(u"[A-Za-z0-9._~+/=-]{8,}"_s);
        QString kept;
        qsizetype last = 0;
        for (auto it = word.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            if (!m_isSecret(m.capturedView()))
                continue;
            kept += QStringView(out).mid(last, m.capturedStart() - last);
            kept += u"[token]"_s;
            last = m.capturedEnd();
        }
        kept += QStringView(out).mid(last);
        out = kept;
    }
    return scrubText(out, m_personal ? m_personal() : QStringList());
}

ErrorReporter::ErrorReporter(Bridge *bridge, const QString &dsn, Tags tags, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_dsn(Dsn::parse(dsn))
    , m_tags(std::move(tags))
{
    m_clock.start();
    m_nowMs = [this] { return m_clock.elapsed(); };
}

void ErrorReporter::setUser(const QString &id)
{
    m_userId = id;
}

void ErrorReporter::addBreadcrumb(const QString &category, const QString &message)
{
    Json crumb = Json::object();
    crumb["timestamp"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    crumb["category"] = toStd(category);
    crumb["message"] = toStd(scrub(message));
    m_breadcrumbs.push_back(std::move(crumb));
    if (m_breadcrumbs.size() > BreadcrumbLimit)
        m_breadcrumbs.erase(m_breadcrumbs.begin());
}

bool ErrorReporter::admit(const QString &key)
{
    const qint64 now = m_nowMs();
    if (now < m_pausedUntil)
        return false;
    if (const auto it = m_recent.constFind(key); it != m_recent.cend() && now - *it < RepeatWindowMs)
        return false;
    m_tokens = std::min<double>(BurstSize, m_tokens + double(now - m_lastRefill) / RefillMs);
    m_lastRefill = now;
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    m_recent.insert(key, now);
    if (m_recent.size() > 200)
        m_recent.clear();
    return true;
}

Json ErrorReporter::event(const QString &type, const QString &message, const QString &level) const
{
    Json e = Json::object();
    e["event_id"] = toStd(QUuid::createUuid().toString(QUuid::Id128));
    e["timestamp"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    e["platform"] = "native";
    e["level"] = toStd(level);
    e["release"] = Release;
    e["environment"] = Environment;
    e["tags"] = Json::object();
    e["tags"]["surface"] = toStd(m_tags.surface);
    e["tags"]["runtime"] = toStd(m_tags.runtime);
    e["tags"]["platform"] = toStd(m_tags.platform);
    if (!m_userId.isEmpty()) {
        e["user"] = Json::object();
        e["user"]["id"] = toStd(m_userId);
    }
    Json exception = Json::object();
    exception["type"] = toStd(type);
    exception["value"] = toStd(scrub(message));
    exception["mechanism"] = Json { { "type", "generic" }, { "handled", false } };
    e["exception"] = Json { { "values", Json::array({ exception }) } };
    e["breadcrumbs"] = Json { { "values", m_breadcrumbs } };
    return e;
}

QByteArray ErrorReporter::envelope(const Json &event) const
{
    const QByteArray payload = QByteArray::fromStdString(dumpJson(event));
    Json header = Json::object();
    header["event_id"] = event.value("event_id", "");
    header["sent_at"] = toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    Json item = Json::object();
    item["type"] = "event";
    item["length"] = payload.size();
    return QByteArray::fromStdString(dumpJson(header)) + '\n' + QByteArray::fromStdString(dumpJson(item)) + '\n'
        + payload + '\n';
}

bool ErrorReporter::capture(const QString &type, const QString &message, const QString &level)
{
    if (!m_dsn)
        return false;
    if (!admit(type + u'\n' + message)) {
        ++m_dropped;
        return false;
    }
    m_queue.append(envelope(event(type, message, level)));
    while (m_queue.size() > QueueLimit)
        m_queue.removeFirst();
    if (!m_sending)
        QTimer::singleShot(0, this, [this] { flush(); });
    return true;
}

QCoro::Task<> ErrorReporter::flush()
{
    if (m_sending)
        co_return;
    m_sending = true;
    QPointer<ErrorReporter> self(this);
    while (self && !m_queue.isEmpty()) {
        FetchRequest request;
        request.url = m_dsn->envelopeUrl();
        request.method = "POST";
        request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/x-sentry-envelope"));
        request.headers.append(
            QPair<QByteArray, QByteArray>("X-Sentry-Auth", m_dsn->authHeader(QDateTime::currentSecsSinceEpoch())));
        request.body = m_queue.takeFirst();
        request.timeoutMs = 15000;
        const FetchResponse response = co_await m_bridge->shellFetch(std::move(request));
        if (!self)
            co_return;
        if (response.status == 429) {
            // The ingest is over its limit for us: hold everything for as long as it says.
            const int seconds = std::max(60, response.header("Retry-After").toInt());
            m_pausedUntil = m_nowMs() + qint64(seconds) * 1000;
            m_queue.clear();
        }
        if (response.ok())
            ++m_sent;
        Q_EMIT delivered(response.status);
    }
    if (self)
        m_sending = false;
}

} // namespace vell
