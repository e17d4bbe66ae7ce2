// SPDX-License-Identifier: GPL-3.0-or-later
// `mabble-vell-cli verify-update` against signatures made by the real minisign.
#include "support/minisigntool.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestUpdateCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void verifyUpdate_data();
    void verifyUpdate();

private:
    QTemporaryDir m_dir;
    vell::test::MinisignKey m_key, m_other;
};

namespace {

QString path(const QTemporaryDir &dir, const QString &name)
{
    return name.isEmpty() ? QString() : dir.filePath(name);
}

bool write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

void TestUpdateCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_key = vell::test::makeMinisignKey(m_dir.path(), u"k"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_other = vell::test::makeMinisignKey(m_dir.path(), u"o"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(write(m_dir.filePath(u"pkg"_s), QByteArray(50'000, 'v')));
    QVERIFY(write(m_dir.filePath(u"tampered"_s), QByteArray(50'000, 'v') + 'x'));
    vell::test::minisignSign(m_key, m_dir.filePath(u"pkg"_s), false, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(QFile::rename(m_dir.filePath(u"pkg.minisig"_s), m_dir.filePath(u"pkg.ed"_s)));
    vell::test::minisignSign(m_key, m_dir.filePath(u"pkg"_s), true, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(write(m_dir.filePath(u"k.pub.b64"_s), m_key.publicFile().toBase64()));
}

void TestUpdateCli::verifyUpdate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output"); // stdout for 0, the start of stderr otherwise
    const QString pkg = path(m_dir, u"pkg"_s), sig = path(m_dir, u"pkg.ed"_s), legacy = path(m_dir, u"pkg.minisig"_s);
    QTest::newRow("prehashed") << QStringList { pkg, sig, u"--pubkey"_s, m_key.publicPath } << 0 << u"ok\n"_s;
    QTest::newRow("legacy, key as Base64")
        << QStringList { pkg, legacy, u"--pubkey=%1"_s.arg(path(m_dir, u"k.pub.b64"_s)) } << 0 << u"ok\n"_s;
    QTest::newRow("tampered") << QStringList { path(m_dir, u"tampered"_s), sig, u"--pubkey"_s, m_key.publicPath } << 1
                              << u"the signature does not match the package"_s;
    QTest::newRow("wrong key") << QStringList { pkg, sig, u"--pubkey"_s, m_other.publicPath } << 1
                               << u"the signature was made with another key"_s;
    // Without --pubkey the release key of the deployment decides, and it did not sign this.
    QTest::newRow("deployment's key") << QStringList { pkg, sig } << 1
                                      << u"the signature was made with another key (key id "_s;
    QTest::newRow("signature is the package")
        << QStringList { pkg, pkg, u"--pubkey"_s, m_key.publicPath } << 1 << u"%1 is larger than 4096 bytes"_s.arg(pkg);
    QTest::newRow("missing file") << QStringList { path(m_dir, u"nope"_s), sig } << 1 << u"cannot read "_s;
    QTest::newRow("one file") << QStringList { pkg } << 2 << u"usage: mabble-vell-cli verify-update"_s;
    QTest::newRow("unknown option") << QStringList { pkg, sig, u"--key"_s, m_key.publicPath } << 2
                                    << u"usage: mabble-vell-cli verify-update"_s;
}

void TestUpdateCli::verifyUpdate()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, output);
    QProcess cli;
    cli.start(QStringLiteral(VELL_CLI_PATH), QStringList { u"verify-update"_s } + args);
    QVERIFY(cli.waitForFinished(30000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), code);
    if (code == 0)
        QCOMPARE(out, output);
    else
        QVERIFY2(err.startsWith(output) && out.isEmpty(), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestUpdateCli)
#include "tst_update_cli.moc"
