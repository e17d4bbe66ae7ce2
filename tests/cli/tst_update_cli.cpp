// SPDX-License-Identifier: GPL-3.0-or-later
// `mabble-vell-cli verify-update` against signatures made by the real minisign.
#include "backend/update/manifest.h"
#include "support/minisigntool.h"

#include <QHostAddress>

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
    void productionOrigins();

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
    const QByteArray program = vell::test::programLike(QByteArray(50'000, 'v'));
    QVERIFY(write(m_dir.filePath(u"pkg"_s), program));
    QVERIFY(write(m_dir.filePath(u"tampered"_s), program + 'x'));
    QVERIFY(write(m_dir.filePath(u"text"_s), QByteArray(50'000, 'v')));
    QVERIFY(write(m_dir.filePath(u"empty"_s), QByteArray()));
    const QString release = vell::test::releaseComment(u"0.2.5"_s, vell::update::runningTarget());
    // Each file is signed into FILE.minisig; kept under the names the table uses.
    auto sign = [&](const QString &file, bool legacy, const QString &as) {
        vell::test::minisignSign(m_key, m_dir.filePath(file), legacy, &error, release);
        return error.isEmpty() && QFile::rename(m_dir.filePath(file + u".minisig"_s), m_dir.filePath(as));
    };
    QVERIFY2(sign(u"pkg"_s, false, u"pkg.ed"_s), qPrintable(error));
    QVERIFY2(sign(u"pkg"_s, true, u"pkg.legacy"_s), qPrintable(error));
    QVERIFY2(sign(u"text"_s, false, u"text.ed"_s), qPrintable(error));
    QVERIFY2(sign(u"empty"_s, false, u"empty.ed"_s), qPrintable(error));
    QVERIFY(write(m_dir.filePath(u"k.pub.b64"_s), m_key.publicFile().toBase64()));
}

void TestUpdateCli::verifyUpdate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output"); // stdout for 0, the start of stderr otherwise
    const QString pkg = path(m_dir, u"pkg"_s), sig = path(m_dir, u"pkg.ed"_s), legacy = path(m_dir, u"pkg.legacy"_s);
    const QString key = m_key.publicPath;
    QTest::newRow("prehashed") << QStringList { pkg, sig, u"--pubkey"_s, key } << 0 << u"ok\n"_s;
    QTest::newRow("the release it names")
        << QStringList { pkg, sig, u"--pubkey"_s, key, u"--version"_s, u"0.2.5"_s } << 0 << u"ok\n"_s;
    QTest::newRow("the release and target it names") << QStringList { pkg, sig, u"--pubkey"_s, key,
        u"--version=0.2.5"_s, u"--target"_s, vell::update::runningTarget() }
                                                     << 0 << u"ok\n"_s;
    QTest::newRow("another version") << QStringList { pkg, sig, u"--pubkey"_s, key, u"--version"_s, u"0.3.0"_s } << 1
                                     << u"the signature is for another release"_s;
    QTest::newRow("another target") << QStringList { pkg, sig, u"--pubkey"_s, key, u"--version"_s, u"0.2.5"_s,
        u"--target"_s, u"windows-x86_64"_s }
                                    << 1 << u"the signature is for another release"_s;
    QTest::newRow("not a program") << QStringList { path(m_dir, u"text"_s), path(m_dir, u"text.ed"_s), u"--pubkey"_s,
        key } << 1 << u"the update package is not a program for this machine"_s;
    QTest::newRow("empty package") << QStringList { path(m_dir, u"empty"_s), path(m_dir, u"empty.ed"_s), u"--pubkey"_s,
        key } << 1 << u"the update package is empty"_s;
    // Devices and pipes say nothing true about their size: read up to the cap and no further.
    QTest::newRow("endless package") << QStringList { u"/dev/zero"_s, sig, u"--pubkey"_s, key } << 1
                                     << u"/dev/zero is larger than 268435456 bytes"_s;
    QTest::newRow("endless signature") << QStringList { pkg, u"/dev/zero"_s, u"--pubkey"_s, key } << 1
                                       << u"/dev/zero is larger than 4096 bytes"_s;
    QTest::newRow("endless key") << QStringList { pkg, sig, u"--pubkey"_s, u"/dev/zero"_s } << 1
                                 << u"/dev/zero is larger than 4096 bytes"_s;
    QTest::newRow("target without version")
        << QStringList { pkg, sig, u"--target"_s, u"linux-x86_64"_s } << 2 << u"usage: mabble-vell-cli verify-update"_s;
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

// The production build reaches its services over https only: the local development service
// belongs to the loopback build.
void TestUpdateCli::productionOrigins()
{
    QProcess cli;
    cli.start(QStringLiteral(VELL_CLI_PATH), { u"origins"_s });
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QStringList origins = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(origins.contains(u"https://api.vell.orrinmabble.com"_s));
    QVERIFY(origins.size() >= 3);
    for (const QString &text : origins) {
        const QUrl origin(text, QUrl::StrictMode);
        QVERIFY2(origin.isValid() && origin.scheme() == u"https"_s && origin.path().isEmpty(), qPrintable(text));
        const QHostAddress address(origin.host());
        QVERIFY2(origin.host() != u"localhost"_s && (address.isNull() || !address.isLoopback()), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestUpdateCli)
#include "tst_update_cli.moc"
