// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/portalchooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QFile>
#include <QRandomGenerator>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.portal.Desktop"_s;
const QString path = u"/org/freedesktop/portal/desktop"_s;

// One rule of a file filter: 0 for a glob pattern, 1 for a MIME type.
struct FilterRule {
    uint type = 0;
    QString pattern;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};

QDBusArgument &operator<<(QDBusArgument &arg, const FilterRule &rule)
{
    arg.beginStructure();
    arg << rule.type << rule.pattern;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, FilterRule &rule)
{
    arg.beginStructure();
    arg >> rule.type >> rule.pattern;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const Filter &filter)
{
    arg.beginStructure();
    arg << filter.name << filter.rules;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, Filter &filter)
{
    arg.beginStructure();
    arg >> filter.name >> filter.rules;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(FilterRule)
Q_DECLARE_METATYPE(Filter)

namespace vell {

PortalChooser::PortalChooser(QObject *parent)
    : QObject(parent)
{
    qDBusRegisterMetaType<FilterRule>();
    qDBusRegisterMetaType<QList<FilterRule>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<QList<Filter>>();
}

bool PortalChooser::available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(service))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(u"ListActivatableNames"_s);
    return activatable.isValid() && activatable.value().contains(service);
}

void PortalChooser::open(
    QWindow *parent, const QString &title, const QString &filterName, const QUrl &folder, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_done = std::move(done);

    // The answer comes as a signal on a request object whose path the token fixes; listen first,
    // so that a quick answer is not missed.
    const QString token = u"vell%1"_s.arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    m_requestPath = path + u"/request/"_s + sender + u'/' + token;
    bus.connect(service, m_requestPath, u"org.freedesktop.portal.Request"_s, u"Response"_s, this,
        SLOT(onResponse(uint, QVariantMap)));

    Filter lyrics { filterName, { { 0, u"*.lrc"_s }, { 0, u"*.txt"_s }, { 1, u"text/plain"_s } } };
    QVariantMap options;
    options.insert(u"handle_token"_s, token);
    options.insert(u"modal"_s, true);
    options.insert(u"multiple"_s, false);
    options.insert(u"filters"_s, QVariant::fromValue(QList<Filter> { lyrics }));
    options.insert(u"current_filter"_s, QVariant::fromValue(lyrics));
    if (folder.isLocalFile())
        options.insert(u"current_folder"_s, QByteArray(QFile::encodeName(folder.toLocalFile()) + '\0'));

    const QString window = parent ? u"x11:%1"_s.arg(parent->winId(), 0, 16) : QString();
    QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, u"org.freedesktop.portal.FileChooser"_s, u"OpenFile"_s);
    call << window << title << options;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            finish(Outcome::Failed, {});
            return;
        }
        // Older portals answer on a path of their own choosing.
        const QString handle = reply.value().path();
        if (!handle.isEmpty() && handle != m_requestPath) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.disconnect(service, m_requestPath, u"org.freedesktop.portal.Request"_s, u"Response"_s, this,
                SLOT(onResponse(uint, QVariantMap)));
            m_requestPath = handle;
            bus.connect(service, m_requestPath, u"org.freedesktop.portal.Request"_s, u"Response"_s, this,
                SLOT(onResponse(uint, QVariantMap)));
        }
    });
}

void PortalChooser::onResponse(uint response, const QVariantMap &results)
{
    // 0: chosen, 1: cancelled by the user, 2: ended otherwise (also no choice).
    const QStringList uris = results.value(u"uris"_s).toStringList();
    if (response == 0 && !uris.isEmpty())
        finish(Outcome::Chosen, QUrl(uris.first()));
    else
        finish(Outcome::Cancelled, {});
}

void PortalChooser::finish(Outcome outcome, const QUrl &file)
{
    if (!m_requestPath.isEmpty()) {
        QDBusConnection::sessionBus().disconnect(service, m_requestPath, u"org.freedesktop.portal.Request"_s,
            u"Response"_s, this, SLOT(onResponse(uint, QVariantMap)));
        m_requestPath.clear();
    }
    if (Done done = std::exchange(m_done, {}))
        done(outcome, file);
}

} // namespace vell
