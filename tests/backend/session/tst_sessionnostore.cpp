// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside with-keyring.sh --no-store: a session bus on which no credential store exists.
#include "backend/commands/commandtable.h"
#include "backend/session/sessioncommands.h"
#include "backend/session/sessionkeychain.h"

#include <QtTest>

using namespace vell;
using namespace vell::backend;
using namespace Qt::StringLiterals;

class TestSessionNoStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repliesWithTheStoreError_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addRow("load") << u"session_load"_s;
        QTest::addRow("save") << u"session_save"_s;
        QTest::addRow("clear") << u"session_clear"_s;
    }

    void repliesWithTheStoreError()
    {
        QFETCH(QString, command);
        SessionKeychain keychain;
        CommandTable table;
        registerSessionCommands(table, keychain);
        Json args = Json::object();
        args["refreshToken"] = "tok";
        const Reply r = table.dispatchBlocking(command, args);
        QVERIFY(!r.ok);
        QVERIFY(r.value.is_null());
        // The store's own description, not a text of ours.
        QVERIFY2(r.error.contains(u"org.freedesktop.secrets"_s), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(TestSessionNoStore)
#include "tst_sessionnostore.moc"
