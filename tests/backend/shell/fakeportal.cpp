// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the desktop's global-shortcuts portal: vell_fake_portal MODE LOG_FILE
//
// Owns org.freedesktop.portal.Desktop and answers org.freedesktop.portal.GlobalShortcuts
// (version 1): CreateSession and BindShortcuts reply with a request path and then send its
// Response, 0 (granted) when MODE is "grant" and 2 (refused) for BindShortcuts when MODE is
// "refuse". Each bound shortcut is written to LOG_FILE as "ID TRIGGER". The method
// org.example.FakePortal.Press(id) makes the portal report the shortcut as pressed (Activated).
// Prints "ready" once the name is on the bus.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

using Shortcut = QPair<QString, QVariantMap>;

namespace {

const QString Path = u"/org/freedesktop/portal/desktop"_s;
const QString Shortcuts = u"org.freedesktop.portal.GlobalShortcuts"_s;

QString senderPart(const QDBusMessage &message)
{
    QString sender = message.service().mid(1);
    return sender.replace(u'.', u'_');
}

class FakePortal : public QDBusVirtualObject
{
public:
    FakePortal(QString mode, QString log)
        : m_mode(std::move(mode))
        , m_log(std::move(log))
    { }

    QString introspect(const QString &path) const override
    {
        if (path != Path)
            return {};
        return uR"xml(<interface name="org.freedesktop.portal.GlobalShortcuts">
<method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
<arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
<property name="version" type="u" access="read"/>
</interface>
<interface name="org.example.FakePortal"><method name="Press"><arg type="s" direction="in"/></method></interface>)xml"_s;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get") {
            if (args.value(0).toString() == Shortcuts && args.value(1).toString() == u"version")
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))));
            else
                connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownProperty"_s, member));
            return true;
        }
        if (message.interface() == Shortcuts && member == u"CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            const QString request = requestPath(message, options);
            m_session = u"%1/session/%2/%3"_s.arg(
                Path, senderPart(message), options.value(u"session_handle_token"_s).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(connection, request, 0, { { u"session_handle"_s, m_session } });
            return true;
        }
        if (message.interface() == Shortcuts && member == u"BindShortcuts") {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            const QString request = requestPath(message, options);
            const auto shortcuts = qdbus_cast<QList<Shortcut>>(args.value(1));
            QFile log(m_log);
            if (log.open(QIODevice::Append)) {
                for (const Shortcut &s : shortcuts)
                    log.write((s.first + u' ' + s.second.value(u"preferred_trigger"_s).toString()).toUtf8() + '\n');
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(connection, request, m_mode == u"refuse" ? 2u : 0u, {});
            return true;
        }
        if (message.interface() == u"org.example.FakePortal" && member == u"Press") {
            QDBusMessage activated = QDBusMessage::createSignal(Path, Shortcuts, u"Activated"_s);
            activated << QVariant::fromValue(QDBusObjectPath(m_session)) << args.value(0).toString()
                      << QVariant::fromValue(qulonglong(1234)) << QVariantMap();
            connection.send(message.createReply());
            connection.send(activated);
            return true;
        }
        return false;
    }

private:
    static QString requestPath(const QDBusMessage &message, const QVariantMap &options)
    {
        return u"%1/request/%2/%3"_s.arg(Path, senderPart(message), options.value(u"handle_token"_s).toString());
    }

    static void respond(
        const QDBusConnection &connection, const QString &request, uint code, const QVariantMap &results)
    {
        // After the reply, as the real portal does.
        QTimer::singleShot(10, [connection, request, code, results] {
            QDBusMessage response
                = QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
            response << code << results;
            QDBusConnection(connection).send(response);
        });
    }

    QString m_mode;
    QString m_log;
    QString m_session;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vell_fake_portal MODE LOG_FILE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal portal(args.at(1), args.at(2));
    if (!bus.registerVirtualObject(Path, &portal) || !bus.registerService(u"org.freedesktop.portal.Desktop"_s)) {
        std::fprintf(stderr, "cannot register on the session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
