// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/errorreports.h"

#include "interface/bridge/bridge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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

namespace {

// The value of a URL query (or fragment) parameter that names a credential, or that looks like
// one, is taken out.
QString scrubQuery(QString text)
{
    static const QRegularExpression parameter(uR"(([?&#]([A-Za-z0-9_.~%\[\]-]*)=)([^&#\s"'<>]*))"_s);
    static const QRegularExpression secretName(
        u"token|code|state|key|secret|pass|ticket|auth|sig|session|jwt|verifier|credential|nonce"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digit(u"[0-9]"_s);
    static const QRegularExpression letter(u"[A-Za-z]"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString value = m.captured(3);
        if (value.isEmpty() || value == u"[redacted]" || value == u"[token]")
            continue;
        const QString name = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        const bool looksOpaque = value.size() >= 16 && value.contains(digit) && value.contains(letter);
        if (!name.contains(secretName) && !looksOpaque)
            continue;
        out += QStringView(text).mid(last, m.capturedStart(3) - last);
        out += u"[redacted]"_s;
        last = m.capturedEnd(3);
    }
    out += QStringView(text).mid(last);
    return out;
}

// Each match of `pattern` keeps its first group (the name and the sign after it); the rest
// becomes `value`.
QString keepName(QString text, const QRegularExpression &pattern, const QString &value)
{
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedEnd(1) - last);
        out += value;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString randomHex(int bytes)
{
    QString hex = QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
    return hex.left(bytes * 2);
}

double seconds(qint64 ms)
{
    return double(ms) / 1000.0;
}

} // namespace

QString scrubText(QString text, const QStringList &personal)
{
    for (const QString &p : personal)
        if (p.trimmed().size() >= 2)
            text.replace(p, u"[redacted]"_s, Qt::CaseInsensitive);
    static const QRegularExpression email(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"_s);
    static const QRegularExpression bearer(u"(Bearer\\s+)[^\\s\"',;]+"_s, QRegularExpression::CaseInsensitiveOption);
    // A named secret's value goes whole: quoted (also inside an escaped JSON text) up to its
    // closing quote, bare up to the next blank or separator.
    static const QString name
        = uR"x(((?:refresh_?token|access_?token|id_?token|upload_?token|poll_?token|token|password|passwd|code_?verifier|verifier|ticket|client_?secret|secret|api_?key))x"_s;
    static const auto namedAs = [](const QString &rest) {
        return QRegularExpression(name + rest, QRegularExpression::CaseInsensitiveOption);
    };
    static const QRegularExpression namedEscaped = namedAs(uR"x(\\?["']?\s*[:=]\s*)\\"(?:[^"\\]|\\(?!"))*\\")x"_s);
    static const QRegularExpression namedDouble = namedAs(uR"x(["']?\s*[:=]\s*)"(?:[^"\\]|\\.)*")x"_s);
    static const QRegularExpression namedSingle = namedAs(uR"x(["']?\s*[:=]\s*)'[^']*')x"_s);
    static const QRegularExpression namedBare = namedAs(uR"x(["']?\s*[:=]\s*)(?!["'\\\[])[^\s"'&,;}]+)x"_s);
    static const QRegularExpression jwt(u"eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+(?:\\.[A-Za-z0-9_-]*)?"_s);
    // Any long opaque run of letters and digits mixed (refresh tokens, upload tokens, keys);
    // long plain words and paths stay readable.
    static const QRegularExpression opaque(u"[A-Za-z0-9_-]{24,}"_s);
    static const QRegularExpression digit(u"[0-9]"_s);
    static const QRegularExpression letter(u"[A-Za-z]"_s);
    text.replace(email, u"[email]"_s);
    text.replace(bearer, u"\\1[token]"_s);
    text = keepName(std::move(text), namedEscaped, uR"x(\"[redacted]\")x"_s);
    text = keepName(std::move(text), namedDouble, u"\"[redacted]\""_s);
    text = keepName(std::move(text), namedSingle, u"'[redacted]'"_s);
    text = keepName(std::move(text), namedBare, u"[redacted]"_s);
    text.replace(jwt, u"[token]"_s);
    text = scrubQuery(std::move(text));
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
        // Runs of token characters; "=" parts a query's name from its value.
        static const QRegularExpression word(u"[A-Za-z0-9._~+/-]{8,}"_s);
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
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { flush(); });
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

bool ErrorReporter::admit(const QString &key, bool repeats)
{
    const qint64 now = m_nowMs();
    if (now < m_pausedUntil)
        return false;
    if (const auto it = m_recent.constFind(key); !repeats && it != m_recent.cend() && now - *it < RepeatWindowMs)
        return false;
    m_tokens = std::min<double>(BurstSize, m_tokens + double(now - m_lastRefill) / RefillMs);
    m_lastRefill = now;
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    if (!repeats)
        m_recent.insert(key, now);
    if (m_recent.size() > 200)
        m_recent.clear();
    return true;
}

Json ErrorReporter::common() const
{
    Json e = Json::object();
    e["event_id"] = toStd(QUuid::createUuid().toString(QUuid::Id128));
    e["platform"] = "native";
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
    return e;
}

Json ErrorReporter::event(const QString &type, const QString &message, const QString &level) const
{
    Json e = common();
    e["timestamp"] = seconds(QDateTime::currentMSecsSinceEpoch());
    e["level"] = toStd(level);
    Json exception = Json::object();
    exception["type"] = toStd(type);
    exception["value"] = toStd(scrub(message));
    exception["mechanism"] = Json { { "type", "generic" }, { "handled", false } };
    e["exception"] = Json { { "values", Json::array({ exception }) } };
    e["breadcrumbs"] = Json { { "values", m_breadcrumbs } };
    return e;
}

Json ErrorReporter::transaction(const Trace &trace) const
{
    Json e = common();
    const std::string traceId = toStd(randomHex(16));
    const std::string rootSpan = toStd(randomHex(8));
    e["type"] = "transaction";
    e["transaction"] = toStd(scrub(trace.name));
    e["transaction_info"] = Json { { "source", "custom" } };
    e["start_timestamp"] = seconds(trace.startMs);
    e["timestamp"] = seconds(std::max(trace.endMs, trace.startMs));
    e["contexts"] = Json::object();
    e["contexts"]["trace"]
        = Json { { "trace_id", traceId }, { "span_id", rootSpan }, { "op", toStd(trace.op) }, { "status", "ok" } };
    Json spans = Json::array();
    for (const Trace::Span &span : trace.spans) {
        Json s = Json::object();
        s["trace_id"] = traceId;
        s["span_id"] = toStd(randomHex(8));
        s["parent_span_id"] = rootSpan;
        s["op"] = toStd(span.op);
        s["description"] = toStd(scrub(span.description));
        s["start_timestamp"] = seconds(span.startMs);
        s["timestamp"] = seconds(std::max(span.endMs, span.startMs));
        s["status"] = "ok";
        spans.push_back(std::move(s));
    }
    e["spans"] = std::move(spans);
    return e;
}

QByteArray ErrorReporter::envelope(const Json &event) const
{
    const QByteArray payload = QByteArray::fromStdString(dumpJson(event));
    Json header = Json::object();
    header["event_id"] = event.value("event_id", "");
    header["sent_at"] = toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    Json item = Json::object();
    item["type"] = event.value("type", "event");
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
    enqueue(envelope(event(type, message, level)));
    return true;
}

bool ErrorReporter::trace(const Trace &trace)
{
    if (!m_dsn)
        return false;
    // Traces repeat by nature (every start, every screen change): only the rate limit holds them.
    if (!admit(trace.name, true)) {
        ++m_dropped;
        return false;
    }
    enqueue(envelope(transaction(trace)));
    return true;
}

void ErrorReporter::enqueue(const QByteArray &body)
{
    Pending pending { body, {} };
    if (!m_spool.isEmpty()) {
        // Named so that the folder lists them oldest first.
        static quint32 sequence = 0;
        const QString name = u"%1-%2-%3.envelope"_s.arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QChar(u'0'))
                                 .arg(++sequence, 8, 10, QChar(u'0'))
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        QFile file(QDir(m_spool).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && file.write(body) == body.size())
            pending.file = file.fileName();
        else
            file.remove();
    }
    m_queue.append(std::move(pending));
    while (m_queue.size() > QueueLimit)
        forget(m_queue.takeFirst());
    scheduleFlush();
}

void ErrorReporter::forget(const Pending &pending)
{
    if (!pending.file.isEmpty())
        QFile::remove(pending.file);
}

void ErrorReporter::scheduleFlush()
{
    if (!m_sending && !m_retry.isActive())
        QTimer::singleShot(0, this, [this] { flush(); });
}

void ErrorReporter::setSpool(const QString &folder)
{
    m_spool = folder;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        m_spool.clear();
        return;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir dir(folder);
    QStringList names = dir.entryList({ u"*.envelope"_s }, QDir::Files, QDir::Name);
    // Only the newest are kept; older ones from a long time offline go.
    while (names.size() > QueueLimit)
        QFile::remove(dir.filePath(names.takeFirst()));
    QList<Pending> stored;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            file.remove();
            continue;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        stored.append({ file.read(1 << 20), file.fileName() });
    }
    m_queue = stored + m_queue;
    while (m_queue.size() > QueueLimit)
        forget(m_queue.takeFirst());
    if (!m_queue.isEmpty() && m_dsn)
        scheduleFlush();
}

QCoro::Task<> ErrorReporter::flush()
{
    if (m_sending)
        co_return;
    m_sending = true;
    QPointer<ErrorReporter> self(this);
    while (self && m_dsn && !m_queue.isEmpty()) {
        FetchRequest request;
        request.url = m_dsn->envelopeUrl();
        request.method = "POST";
        request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/x-sentry-envelope"));
        request.headers.append(
            QPair<QByteArray, QByteArray>("X-Sentry-Auth", m_dsn->authHeader(QDateTime::currentSecsSinceEpoch())));
        const QByteArray body = m_queue.first().body;
        request.body = body;
        request.timeoutMs = 15000;
        const FetchResponse response = co_await m_bridge->shellFetch(std::move(request));
        if (!self)
            co_return;
        Q_EMIT delivered(response.status);
        if (response.failed() || response.status >= 500) {
            // Not reached, or not now: everything stays (on disk too) for the next try.
            m_retryDelay = m_retryDelay == 0 ? retryMs : std::min(m_retryDelay * 2, std::max(retryMs, MaxRetryMs));
            m_retry.start(m_retryDelay);
            break;
        }
        m_retryDelay = 0;
        if (response.status == 429) {
            // The ingest is over its limit for us: hold everything for as long as it says.
            const int wait = std::max(60, response.header("Retry-After").toInt());
            m_pausedUntil = m_nowMs() + qint64(wait) * 1000;
            for (const Pending &pending : std::as_const(m_queue))
                forget(pending);
            m_queue.clear();
            break;
        }
        // Delivered, or refused for good: either way it is not sent again.
        if (!m_queue.isEmpty() && m_queue.first().body == body) // not pushed out while it went
            forget(m_queue.takeFirst());
        if (response.ok())
            ++m_sent;
    }
    if (self)
        m_sending = false;
}

} // namespace vell
