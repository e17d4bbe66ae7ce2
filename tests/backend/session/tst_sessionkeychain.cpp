// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside with-keyring.sh: a private session bus with an unlocked, empty keyring.
#include "backend/commands/commandtable.h"
#include "backend/session/sessioncommands.h"
#include "backend/session/sessionkeychain.h"

#include <QCoroTask>
#include <QProcess>
#include <QtTest>

using namespace vell;
using namespace vell::backend;
using namespace Qt::StringLiterals;

class TestSessionKeychain : public QObject
{
    Q_OBJECT

    SessionKeychain m_keychain;
    CommandTable m_table;

    Reply call(const char *name, const Json &args = Json::object())
    {
        return m_table.dispatchBlocking(QString::fromUtf8(name), args);
    }

    static Json saveArgs(const QString &token)
    {
        Json args = Json::object();
        args["refreshToken"] = toStd(token);
        return args;
    }

    // The items that the store holds for our service and account, as its own tool sees them.
    static int storedItems()
    {
        QProcess tool;
        tool.start(u"secret-tool"_s,
            { u"search"_s, u"--all"_s, u"server"_s, u"com.orrinmabble.vell"_s, u"user"_s, u"refresh-token"_s });
        if (!tool.waitForFinished(10000))
            return -1;
        // One "[/org/freedesktop/secrets/collection/…]" heading per item.
        int items = 0;
        const QByteArray out = tool.readAllStandardOutput() + tool.readAllStandardError();
        for (const QByteArray &line : out.split('\n'))
            items += line.startsWith("[/") ? 1 : 0;
        return items;
    }

    static QString lookup()
    {
        QProcess tool;
        tool.start(
            u"secret-tool"_s, { u"lookup"_s, u"server"_s, u"com.orrinmabble.vell"_s, u"user"_s, u"refresh-token"_s });
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run through with-keyring.sh");
        registerSessionCommands(m_table, m_keychain);
    }

    void roundTrip()
    {
        Reply r = call("session_load");
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.value.is_null());

        r = call("session_save", saveArgs(u"tok-1"_s));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.value.is_null());
        r = call("session_load");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.value, Json("tok-1"));

        // A second save replaces the secret in the one item, byte for byte.
        const QString token = u"  tök 2 ✓ 歌詞 🎤 \n"_s;
        QVERIFY(call("session_save", saveArgs(token)).ok);
        r = call("session_load");
        QCOMPARE(fromStd(r.value.get<std::string>()), token);
        QCOMPARE(storedItems(), 1);
        QCOMPARE(lookup(), token);

        r = call("session_clear");
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.value.is_null());
        QCOMPARE(storedItems(), 0);
        r = call("session_load");
        QVERIFY(r.ok);
        QVERIFY(r.value.is_null());
        // Clearing when there is nothing is no failure either.
        r = call("session_clear");
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.value.is_null());
    }

    void callsRunInOrder()
    {
        // Issued back to back without waiting: each sees the effect of the one before.
        auto save = m_table.dispatch(u"session_save"_s, saveArgs(u"first"_s));
        auto load = m_table.dispatch(u"session_load"_s, Json::object());
        auto clear = m_table.dispatch(u"session_clear"_s, Json::object());
        auto after = m_table.dispatch(u"session_load"_s, Json::object());
        QVERIFY(QCoro::waitFor(std::move(save)).ok);
        QCOMPARE(QCoro::waitFor(std::move(load)).value, Json("first"));
        QVERIFY(QCoro::waitFor(std::move(clear)).ok);
        const Reply last = QCoro::waitFor(std::move(after));
        QVERIFY(last.ok);
        QVERIFY(last.value.is_null());
    }

    void saveNeedsToken()
    {
        const Reply r = call("session_save");
        QVERIFY(!r.ok);
        QCOMPARE(r.error,
            u"invalid args `refreshToken` for command `session_save`: command session_save missing required key refreshToken"_s);
        QCOMPARE(storedItems(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSessionKeychain)
#include "tst_sessionkeychain.moc"
