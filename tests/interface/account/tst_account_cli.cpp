// SPDX-License-Identifier: GPL-3.0-or-later
// mabble-vell-cli qr, pkce and dsn, run as a user would.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAccountCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pkceMatchesTheStandardsExample();
    void dsnPrintsEndpointAndHeader();
    void dsnRefusesBadInput_data();
    void dsnRefusesBadInput();
    void qrDecodesBackToTheText();

private:
    struct Run {
        int code;
        QString out, err;
    };
    static Run cli(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(VELL_CLI), args);
        p.waitForFinished(20000);
        return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()) };
    }
};

void TestAccountCli::pkceMatchesTheStandardsExample()
{
    const Run r = cli({ u"pkce"_s, u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM\n"_s);
}

void TestAccountCli::dsnPrintsEndpointAndHeader()
{
    const Run r
        = cli({ u"dsn"_s, u"https://5b7f1c2e9a4d4e0f8c3b6a1d2e9f0a7b@errors.example.com/4505"_s, u"1700000000"_s });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out,
        u"https://errors.example.com/api/4505/envelope/\n"
        "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=mabble-vell/0.2.4, "
        "sentry_key=5b7f1c2e9a4d4e0f8c3b6a1d2e9f0a7b, sentry_timestamp=1700000000\n"_s);
}

void TestAccountCli::dsnRefusesBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addRow("short key") << QStringList { u"dsn"_s, u"https://abc@errors.example.com/4"_s } << 1;
    QTest::addRow("secret key") << QStringList { u"dsn"_s,
        u"https://5b7f1c2e9a4d4e0f8c3b6a1d2e9f0a7b:s3cret@e.example.com/4"_s }
                                << 1;
    QTest::addRow("no project") << QStringList { u"dsn"_s,
        u"https://5b7f1c2e9a4d4e0f8c3b6a1d2e9f0a7b@e.example.com/"_s }
                                << 1;
    QTest::addRow("bad time") << QStringList { u"dsn"_s, u"https://5b7f1c2e9a4d4e0f8c3b6a1d2e9f0a7b@e.example.com/4"_s,
        u"soon"_s } << 2;
    QTest::addRow("no argument") << QStringList { u"dsn"_s } << 2;
}

void TestAccountCli::dsnRefusesBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Run r = cli(args);
    QCOMPARE(r.code, code);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

void TestAccountCli::qrDecodesBackToTheText()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"qr.png"_s);
    const QString url = u"https://vell.example.com/pair?code=K7PQ2XWM"_s;
    const Run r = cli({ u"qr"_s, url, file });
    QCOMPARE(r.code, 0);
    // Six pixels a module with one module of quiet zone on each side.
    const QRegularExpression shape(u"^(\\d+) modules, (\\d+) x \\2 px\n$"_s);
    const auto m = shape.match(r.out);
    QVERIFY2(m.hasMatch(), qPrintable(r.out));
    QCOMPARE(m.captured(2).toInt(), (m.captured(1).toInt() + 2) * 6);
    QCOMPARE(m.captured(1).toInt(), 33); // version 4 at level M holds these 42 bytes
    QProcess zbar;
    zbar.start(u"zbarimg"_s, { u"--quiet"_s, u"--raw"_s, file });
    QVERIFY(zbar.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
}

QTEST_GUILESS_MAIN(TestAccountCli)
#include "tst_account_cli.moc"
