// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted MPRIS player for the tests: vell_fake_mpris BUS_NAME STATE_FILE LOG_FILE
//
// Property reads answer from STATE_FILE, a JSON object read afresh on every call: each key is a
// property of org.mpris.MediaPlayer2.Player. Values map to D-Bus types as strings → s, whole
// numbers → x, other numbers → d, booleans → b, string arrays → as, objects → a{sv}, and
// {"t": n} → t, {"i": n} → i, {"d": n} → d, {"o": "/path"} → o. Two keys are special:
// "_error": {"name": ..., "message": ...} makes GetAll fail, and "_position" is a Position that
// only Get returns (GetAll leaves Position out); "_identity" is the org.mpris.MediaPlayer2
// Identity (absent: the player has none). Each Player method call is appended to LOG_FILE
// as one line: the method name and its arguments, separated by blanks. Prints "ready" once the
// name is on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QVariant toDBus(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::abs(d) < 9e15)
            return QVariant::fromValue(qlonglong(d));
        return d;
    }
    if (value.isArray()) {
        QStringList list;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &v : array)
            list << v.toString();
        return list;
    }
    const QJsonObject object = value.toObject();
    if (object.size() == 1) {
        const QString type = object.begin().key();
        const QJsonValue inner = object.begin().value();
        if (type == u"t")
            return QVariant::fromValue(qulonglong(inner.toDouble()));
        if (type == u"i")
            return QVariant::fromValue(int(inner.toDouble()));
        if (type == u"d")
            return inner.toDouble();
        if (type == u"o")
            return QVariant::fromValue(QDBusObjectPath(inner.toString()));
    }
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), toDBus(it.value()));
    return map;
}

class FakePlayer : public QDBusVirtualObject
{
public:
    FakePlayer(QString stateFile, QString logFile)
        : m_stateFile(std::move(stateFile))
        , m_logFile(std::move(logFile))
    { }

    QString introspect(const QString &) const override
    {
        return uR"(<interface name="org.mpris.MediaPlayer2.Player">
<method name="PlayPause"/><method name="Next"/><method name="Previous"/>
<method name="SetPosition"><arg type="o" direction="in"/><arg type="x" direction="in"/></method>
<method name="Seek"><arg type="x" direction="in"/></method>
<property name="PlaybackStatus" type="s" access="read"/>
<property name="Metadata" type="a{sv}" access="read"/>
<property name="Position" type="x" access="read"/>
</interface>)"_s;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QJsonObject state = readState();
        const QString member = message.member();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"GetAll") {
            if (state.contains(u"_error")) {
                const QJsonObject e = state.value(u"_error").toObject();
                connection.send(message.createErrorReply(e.value(u"name").toString(), e.value(u"message").toString()));
                return true;
            }
            QVariantMap properties;
            for (auto it = state.begin(); it != state.end(); ++it) {
                if (!it.key().startsWith(u'_'))
                    properties.insert(it.key(), toDBus(it.value()));
            }
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get") {
            const QString name = message.arguments().value(1).toString();
            if (message.arguments().value(0).toString() == u"org.mpris.MediaPlayer2") {
                if (name == u"Identity" && state.contains(u"_identity"))
                    connection.send(
                        message.createReply(QVariant::fromValue(QDBusVariant(state.value(u"_identity").toString()))));
                else
                    connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownProperty"_s, name));
                return true;
            }
            QJsonValue value = state.value(name);
            if (name == u"Position" && state.contains(u"_position"))
                value = state.value(u"_position");
            if (value.isUndefined()) {
                connection.send(message.createErrorReply(
                    u"org.freedesktop.DBus.Error.UnknownProperty"_s, u"no property "_s + name));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(toDBus(value)))));
            return true;
        }
        if (message.interface() == u"org.mpris.MediaPlayer2.Player") {
            QStringList words { member };
            const QVariantList args = message.arguments();
            for (const QVariant &arg : args) {
                if (arg.metaType() == QMetaType::fromType<QDBusObjectPath>())
                    words << arg.value<QDBusObjectPath>().path();
                else
                    words << arg.toString();
            }
            QFile log(m_logFile);
            if (log.open(QIODevice::Append))
                log.write(words.join(u' ').toUtf8() + '\n');
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    QJsonObject readState() const
    {
        QFile file(m_stateFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QString m_stateFile;
    QString m_logFile;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: vell_fake_mpris BUS_NAME STATE_FILE LOG_FILE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePlayer player(args.at(2), args.at(3));
    if (!bus.registerVirtualObject(u"/org/mpris/MediaPlayer2"_s, &player) || !bus.registerService(args.at(1))) {
        std::fprintf(stderr, "cannot register on the session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
