// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fakelrclib.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using vell::fakes::FakeHttpServer;
using vell::fakes::FakeLrclib;

class TestLrclibCli : public QObject
{
    Q_OBJECT

    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // The fake answers from this process, so the event loop must keep running while the CLI works.
    static Run run(const QStringList &args)
    {
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(VELL_CLI_PATH), QStringList { u"lrclib"_s } + args);
        if (!finished.wait(30000))
            process.kill();
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError() };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        m_lrclib.add(vell::parseJson(QByteArray(R"({"id":5530042,"trackName":"夜空のノート","artistName":"さくら通り",
            "albumName":"季節の手紙","duration":187.5,"syncedLyrics":"[00:01.00]夜空"})")));
        m_root = m_server.origin().toString() + u"/api"_s;
    }

    void init()
    {
        m_server.clearScripts();
        m_server.clearRequests();
    }

    void printsTheDocument()
    {
        const Run r = run({ u"夜空のノート"_s, u"さくら通り"_s, u"季節の手紙"_s, u"187.5"_s, u"--api-root"_s, m_root });
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out),
            uR"({"kind":"synced","lrc":"[00:01.00]夜空","origin":"lrclib","ref":5530042})"_s + u'\n');
        QCOMPARE(m_server.paths(), QStringList { u"/api/get"_s });
    }

    void nothingFoundIsNotAnError()
    {
        const Run r = run({ u"Unknown"_s, u"Nobody"_s, u"--api-root="_s + m_root });
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("{\"kind\":\"none\"}\n"));
    }

    void serviceErrorExitsOne()
    {
        m_server.script(u"/api/search"_s, m_lrclib.error(500));
        const Run r = run({ u"夜空のノート"_s, u"さくら通り"_s, u"--api-root"_s, m_root });
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.err, QByteArray("LRCLIB 500\n"));
        QCOMPARE(m_server.paths(), QStringList { u"/api/search"_s });
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("one word") << QStringList { u"Title"_s };
        QTest::addRow("album without duration") << QStringList { u"T"_s, u"A"_s, u"Album"_s };
        QTest::addRow("duration not a number") << QStringList { u"T"_s, u"A"_s, u"Album"_s, u"long"_s };
        QTest::addRow("root without value") << QStringList { u"T"_s, u"A"_s, u"--api-root"_s };
        QTest::addRow("root not http") << QStringList { u"T"_s, u"A"_s, u"--api-root"_s, u"ftp://x/api"_s };
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(m_server.requests().isEmpty());
    }

private:
    FakeHttpServer m_server;
    FakeLrclib m_lrclib { m_server };
    QString m_root;
};

QTEST_GUILESS_MAIN(TestLrclibCli)
#include "tst_lrclib_cli.moc"
