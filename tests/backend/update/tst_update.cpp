// SPDX-License-Identifier: GPL-3.0-or-later
// The updater: versions, dates and manifests; minisign signatures made by the real minisign;
// downloads from the fake update server that install only what verifies.
#include "backend/update/install.h"
#include "backend/update/manifest.h"
#include "backend/update/minisign.h"
#include "backend/update/semver.h"
#include "backend/update/updater.h"
#include "fakes/fakehttpserver.h"
#include "fakes/fakeupdates.h"
#include "support/endlessserver.h"
#include "support/minisigntool.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vell;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes,
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()
        && f.setPermissions(mode);
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator gen(1234);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// Everything in `dir` besides the installed program (left-over temporary files).
QStringList othersIn(const QString &dir, const QString &installed)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(installed).fileName());
    return names;
}

} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void semverOrder_data();
    void semverOrder();
    void semverRejects_data();
    void semverRejects();
    void rfc3339_data();
    void rfc3339();
    void manifest_data();
    void manifest();
    void manifestBounds();

    void signatures_data();
    void signatures();
    void malformedSignatureFiles_data();
    void malformedSignatureFiles();

    void installsVerifiedPackage_data();
    void installsVerifiedPackage();
    void refusesAndReplacesNothing_data();
    void refusesAndReplacesNothing();
    void checkAnswers_data();
    void checkAnswers();
    void downloadDeadline();
    void notWritableOffersDownloadOnly();
    void restartsIntoTheNewProgram();
    void packageManaged_data();
    void packageManaged();
    void packageManagerOwnedOffersDownloadOnly();
    void staleDownloadsAreRemoved();
    void endlessAnswersStayBounded_data();
    void endlessAnswersStayBounded();

private:
    struct Setup {
        fakes::FakeHttpServer server;
        fakes::FakeUpdates updates { server };
        std::unique_ptr<update::Updater> updater;
        QString installed;
    };
    // A fresh server, an installed "program" in its own folder and an updater for it.
    std::unique_ptr<Setup> setUp(const QString &name, const QString &key);

    QTemporaryDir m_dir;
    test::MinisignKey m_key, m_other;
    QString m_packagePath;
    QByteArray m_package;
    QByteArray m_prehashed, m_legacy, m_otherSig;
    QByteArray m_olderRelease, m_otherTarget, m_oldComment;
    QByteArray m_notProgram, m_notProgramSig;
    const QByteArray m_oldProgram = "#!/bin/sh\necho 0.2.4\n";
};

void TestUpdate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_key = test::makeMinisignKey(m_dir.path(), u"release"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_other = test::makeMinisignKey(m_dir.path(), u"other"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    m_package = test::programLike(randomBytes(300'000));
    m_packagePath = m_dir.filePath(u"mabble-vell-0.2.5"_s);
    QVERIFY(writeFile(m_packagePath, m_package));
    const QString release = test::releaseComment(u"0.2.5"_s, update::runningTarget());
    auto sign = [&](const test::MinisignKey &key, const QString &file, bool legacy, const QString &comment) {
        const QByteArray signature = test::minisignSign(key, file, legacy, &error, comment);
        return error.isEmpty() ? signature : QByteArray();
    };
    m_prehashed = sign(m_key, m_packagePath, false, release);
    m_legacy = sign(m_key, m_packagePath, true, release);
    m_otherSig = sign(m_other, m_packagePath, false, release);
    // Genuine signatures of this very package that name another release.
    m_olderRelease = sign(m_key, m_packagePath, false, test::releaseComment(u"0.2.3"_s, update::runningTarget()));
    m_otherTarget = sign(m_key, m_packagePath, false, test::releaseComment(u"0.2.5"_s, u"darwin-aarch64"_s));
    m_oldComment = sign(m_key, m_packagePath, false, u"timestamp:1766300000\tfile:mabble-vell"_s);
    // A correctly signed release that is no program for this machine.
    m_notProgram = randomBytes(300'000);
    const QString notProgramPath = m_dir.filePath(u"not-a-program"_s);
    QVERIFY(writeFile(notProgramPath, m_notProgram));
    m_notProgramSig = sign(m_key, notProgramPath, false, release);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_prehashed.contains("trusted comment: mabble-vell 0.2.5 "));
}

std::unique_ptr<TestUpdate::Setup> TestUpdate::setUp(const QString &name, const QString &key)
{
    auto s = std::make_unique<Setup>();
    if (s->server.start() == 0)
        return nullptr;
    QDir(m_dir.path()).mkpath(name);
    s->installed = m_dir.filePath(name + u"/mabble-vell"_s);
    if (!writeFile(s->installed, m_oldProgram))
        return nullptr;
    QUrl endpoint = s->server.origin();
    endpoint.setPath(QString::fromLatin1(fakes::FakeUpdates::ManifestPath));
    s->updater = std::make_unique<update::Updater>(endpoint, key, u"0.2.4"_s);
    s->updater->setInstalledPath(s->installed);
    return s;
}

void TestUpdate::semverOrder_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer");
    // The precedence chain of the semantic-versioning rules, then the cases an updater meets.
    const QStringList chain { u"1.0.0-alpha"_s, u"1.0.0-alpha.1"_s, u"1.0.0-alpha.beta"_s, u"1.0.0-beta"_s,
        u"1.0.0-beta.2"_s, u"1.0.0-beta.11"_s, u"1.0.0-rc.1"_s, u"1.0.0"_s, u"1.0.1"_s, u"1.1.0"_s, u"2.0.0"_s };
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QTest::addRow("%s < %s", qPrintable(chain[i]), qPrintable(chain[i + 1])) << chain[i] << chain[i + 1];
    QTest::newRow("patch") << u"0.2.4"_s << u"0.2.5"_s;
    QTest::newRow("numbers, not text") << u"0.2.9"_s << u"0.2.10"_s;
    QTest::newRow("v prefix") << u"0.2.4"_s << u"v0.3.0"_s;
    QTest::newRow("huge numbers") << u"18446744073709551614.0.0"_s << u"18446744073709551615.0.0"_s;
    QTest::newRow("long numeric pre-release") << u"1.0.0-99999999999999999999"_s << u"1.0.0-100000000000000000000"_s;
}

void TestUpdate::semverOrder()
{
    QFETCH(QString, older);
    QFETCH(QString, newer);
    const auto a = update::parseSemVer(older), b = update::parseSemVer(newer);
    QVERIFY(a && b);
    QVERIFY(update::compareSemVer(*a, *b) < 0);
    QVERIFY(update::compareSemVer(*b, *a) > 0);
    QCOMPARE(update::compareSemVer(*a, *a), 0);
}

void TestUpdate::semverRejects_data()
{
    QTest::addColumn<QString>("text");
    for (const char *bad : { "", "0.2", "0.2.4.1", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
             "1.2.3+", "1.2.3+a_b", " 1.2.3", "-1.2.3", "18446744073709551616.0.0", "１.2.3" })
        QTest::newRow(bad) << QString::fromUtf8(bad);
}

void TestUpdate::semverRejects()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!update::parseSemVer(text, &error));
    QVERIFY(!error.isEmpty());
    // Build metadata never counts.
    QCOMPARE(update::compareSemVer(*update::parseSemVer(u"1.0.0+a"_s), *update::parseSemVer(u"1.0.0+b.7"_s)), 0);
}

void TestUpdate::rfc3339_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("utcSeconds"); // -1: refused
    QTest::newRow("zulu") << u"2026-12-20T09:30:00Z"_s << qint64(1797759000);
    QTest::newRow("offset and fraction") << u"2026-12-20t18:30:00.123456+09:00"_s << qint64(1797759000);
    QTest::newRow("negative offset") << u"2026-12-20T04:30:00-05:00"_s << qint64(1797759000);
    // Offsets: the grammar reads up to 23:59, real zones lie within 14 hours of UTC.
    QTest::newRow("offset +14:00") << u"2026-12-20T23:30:00+14:00"_s << qint64(1797759000);
    QTest::newRow("offset -12:00") << u"2026-12-19T21:30:00-12:00"_s << qint64(1797759000);
    QTest::newRow("offset -00:00") << u"2026-12-20T09:30:00-00:00"_s << qint64(1797759000);
    for (const char *offset : { "+14:01", "-14:30", "+15:00", "-18:00", "+23:59", "-23:59" })
        QTest::addRow("offset %s", offset) << u"2026-12-20T09:30:00"_s + QLatin1String(offset) << qint64(-1);
    QTest::newRow("offset hour 24") << u"2026-12-20T09:30:00+24:00"_s << qint64(-1);
    QTest::newRow("year 0000") << u"0000-01-01T00:00:00Z"_s << qint64(-1);
    QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_s << qint64(1709164800);
    QTest::newRow("leap second") << u"2016-12-31T23:59:60Z"_s << qint64(1483228799);
    QTest::newRow("not a leap year") << u"2026-02-29T00:00:00Z"_s << qint64(-1);
    QTest::newRow("date only") << u"2026-12-20"_s << qint64(-1);
    QTest::newRow("no offset") << u"2026-12-20T09:30:00"_s << qint64(-1);
    QTest::newRow("offset without colon") << u"2026-12-20T09:30:00+0900"_s << qint64(-1);
    QTest::newRow("hour 25") << u"2026-12-20T25:00:00Z"_s << qint64(-1);
    QTest::newRow("month 13") << u"2026-13-01T00:00:00Z"_s << qint64(-1);
    QTest::newRow("words") << u"yesterday"_s << qint64(-1);
    QTest::newRow("trailing text") << u"2026-12-20T09:30:00Z and more"_s << qint64(-1);
    QTest::newRow("empty fraction") << u"2026-12-20T09:30:00.Z"_s << qint64(-1);
}

void TestUpdate::rfc3339()
{
    QFETCH(QString, text);
    QFETCH(qint64, utcSeconds);
    QString error;
    const auto parsed = update::parseRfc3339(text, &error);
    if (utcSeconds < 0) {
        QVERIFY(!parsed);
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY2(parsed, qPrintable(error));
        QVERIFY(parsed->isValid());
        QCOMPARE(parsed->toSecsSinceEpoch(), utcSeconds);
    }
}

void TestUpdate::manifest_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // the failure text begins with this; empty: accepted
    QTest::addColumn<QString>("url");
    const QByteArray sig = "\"signature\":\"c2ln\"";
    QTest::newRow("platform entry") << QByteArray("{\"version\":\"0.2.5\",\"notes\":\"n\",\"pub_date\":"
                                                  "\"2026-12-20T09:30:00Z\",\"platforms\":{\"darwin-aarch64\":{"
                                                  "\"url\":\"https://a.example/mac\","
        + sig + "},\"linux-x86_64\":{\"url\":\"https://a.example/linux\"," + sig + "}}}")
                                    << QString() << u"https://a.example/linux"_s;
    QTest::newRow("top level") << QByteArray("{\"version\":\"0.2.5\",\"url\":\"https://a.example/p\"," + sig + "}")
                               << QString() << u"https://a.example/p"_s;
    QTest::newRow("loopback http") << QByteArray("{\"version\":\"0.2.5\",\"url\":\"http://127.0.0.1:9/p\"," + sig + "}")
                                   << QString() << u"http://127.0.0.1:9/p"_s;
    QTest::newRow("bad pub_date") << QByteArray("{\"version\":\"0.2.5\",\"pub_date\":\"20 Dec 2026\",\"url\":"
                                                "\"https://a.example/p\","
        + sig + "}") << u"invalid value for `pub_date`: expected a four-digit year"_s
                                  << QString();
    QTest::newRow("pub_date not text") << QByteArray("{\"version\":\"0.2.5\",\"pub_date\":17,\"url\":"
                                                     "\"https://a.example/p\","
        + sig + "}") << u"invalid value for `pub_date`:"_s
                                       << QString();
    QTest::newRow("bad version") << QByteArray("{\"version\":\"latest\",\"url\":\"https://a.example/p\"," + sig + "}")
                                 << u"invalid value for `version`:"_s << QString();
    QTest::newRow("no version") << QByteArray("{\"url\":\"https://a.example/p\"," + sig + "}")
                                << u"the update manifest has no `version`"_s << QString();
    QTest::newRow("other targets only") << QByteArray("{\"version\":\"0.2.5\",\"platforms\":{\"windows-x86_64\":{"
                                                      "\"url\":\"https://a.example/w\","
        + sig + "}}}") << u"the update manifest has no package for linux-x86_64"_s
                                        << QString();
    QTest::newRow("plain http elsewhere")
        << QByteArray("{\"version\":\"0.2.5\",\"url\":\"http://a.example/p\"," + sig + "}")
        << u"invalid value for `url`:"_s << QString();
    QTest::newRow("file url") << QByteArray("{\"version\":\"0.2.5\",\"url\":\"file:///tmp/p\"," + sig + "}")
                              << u"invalid value for `url`:"_s << QString();
    QTest::newRow("no signature") << QByteArray("{\"version\":\"0.2.5\",\"url\":\"https://a.example/p\"}")
                                  << u"the update manifest has no `signature`"_s << QString();
    QTest::newRow("not json") << QByteArray("<html>busy</html>") << u"the update manifest is not valid JSON"_s
                              << QString();
    QTest::newRow("array") << QByteArray("[1,2]") << u"the update manifest is not a JSON object"_s << QString();
    QTest::newRow("too deep") << QByteArray(
        "{\"version\":\"0.2.5\",\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}")
                              << u"the update manifest is nested more than"_s << QString();
    QTest::newRow("brackets inside strings do not count") << QByteArray(
        "{\"version\":\"0.2.5\",\"notes\":\"" + QByteArray(40, '[') + "\",\"url\":\"https://a.example/p\"," + sig + "}")
                                                          << QString() << u"https://a.example/p"_s;
    QTest::newRow("too large") << QByteArray("{\"version\":\"0.2.5\",\"notes\":\"" + QByteArray(70'000, 'a') + "\"}")
                               << u"the update manifest is larger than"_s << QString();
}

void TestUpdate::manifest()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, url);
    update::Manifest m;
    const QString failure = update::parseManifest(body, u"linux-x86_64"_s, &m);
    if (error.isEmpty()) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m.version, u"0.2.5"_s);
        QCOMPARE(m.url.toString(), url);
        QCOMPARE(m.signature, u"c2ln"_s);
    } else {
        QVERIFY2(failure.startsWith(error), qPrintable(failure));
    }
}

// The check reads no more of the manifest than the bound, however much the server sends, and
// nothing of a manifest that did not arrive whole.
void TestUpdate::manifestBounds()
{
    auto s = setUp(u"bounds"_s, m_key.publicBase64());
    QVERIFY(s);
    s->updates.setRawManifest("{\"notes\":\"" + QByteArray(4 * 1024 * 1024, 'a') + "\"}");
    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    QVERIFY2(found.error.startsWith(u"the update manifest is larger than 65536 bytes"_s), qPrintable(found.error));

    // A manifest cut off on the way is a failed fetch, whatever its first part says.
    fakes::FakeResponse cut = fakes::FakeResponse::text("{\"version\":\"0.2.5\"", 200, "application/json");
    cut.announcedLength = 4000;
    s->server.script(QString::fromLatin1(fakes::FakeUpdates::ManifestPath), cut, 1);
    const UpdateCheck cutShort = QCoro::waitFor(s->updater->check());
    QVERIFY2(cutShort.error.startsWith(u"the update manifest could not be fetched"_s), qPrintable(cutShort.error));
}

void TestUpdate::signatures_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("refusal"); // empty: verifies

    const QByteArray pub = m_key.publicFile();
    QByteArray tampered = m_package;
    tampered[150'000] = char(tampered[150'000] ^ 0x01);
    QByteArray editedComment = m_prehashed;
    editedComment.replace("mabble-vell 0.2.5 ", "mabble-vell 9.9.9 ");
    // The other key's signature, relabelled with our key's id: the id matches, the mathematics not.
    QByteArray forged;
    {
        const auto ours = update::parseSignature(m_prehashed);
        QList<QByteArray> lines = m_otherSig.split('\n');
        QByteArray raw = QByteArray::fromBase64(lines[1]);
        raw.replace(2, 8, ours->keyId);
        lines[1] = raw.toBase64();
        forged = lines.join('\n');
    }

    QTest::newRow("prehashed") << m_package << m_prehashed << pub << QString();
    QTest::newRow("legacy") << m_package << m_legacy << pub << QString();
    QTest::newRow("both as Base64, as the deployment and manifests hold them")
        << m_package << m_prehashed.toBase64() << pub.toBase64() << QString();
    QTest::newRow("key line alone") << m_package << m_legacy << pub.split('\n').value(1) << QString();
    QTest::newRow("CRLF lines") << m_package << QByteArray(m_prehashed).replace("\n", "\r\n") << pub << QString();
    QTest::newRow("tampered, prehashed") << tampered << m_prehashed << pub
                                         << u"the signature does not match the package"_s;
    QTest::newRow("tampered, legacy") << tampered << m_legacy << pub << u"the signature does not match the package"_s;
    QTest::newRow("truncated package") << m_package.left(100'000) << m_prehashed << pub
                                       << u"the signature does not match the package"_s;
    QTest::newRow("wrong key") << m_package << m_otherSig << pub
                               << u"the signature was made with another key (key id %1, expected %2)"_s.arg(
                                      update::keyIdText(update::parseSignature(m_otherSig)->keyId),
                                      update::keyIdText(update::parsePublicKey(pub)->keyId));
    QTest::newRow("forged key id") << m_package << forged << pub << u"the signature does not match the package"_s;
    QTest::newRow("edited trusted comment")
        << m_package << editedComment << pub << u"the signature's trusted comment does not match"_s;
}

void TestUpdate::signatures()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, key);
    QFETCH(QString, refusal);
    QCOMPARE(update::verify(message, signature, key), refusal);
}

void TestUpdate::malformedSignatureFiles_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("refusal");
    const QByteArray pub = m_key.publicFile();
    const QList<QByteArray> lines = m_prehashed.split('\n');
    QByteArray unknownAlg = QByteArray::fromBase64(lines[1]);
    unknownAlg[1] = 'X';
    QTest::newRow("empty") << QByteArray() << pub << u"the signature is not a minisign signature"_s;
    QTest::newRow("three lines") << lines.mid(0, 3).join('\n') << pub << u"the signature is not a minisign signature"_s;
    QTest::newRow("no trusted comment prefix") << QByteArray(lines[0] + '\n' + lines[1] + "\ncomment: x\n" + lines[3])
                                               << pub << u"the signature has no trusted comment"_s;
    QTest::newRow("bad base64") << QByteArray(lines[0] + "\n!!!!\n" + lines[2] + '\n' + lines[3]) << pub
                                << u"the signature is not a minisign signature"_s;
    QTest::newRow("unknown algorithm") << QByteArray(lines[0] + '\n' + unknownAlg.toBase64() + '\n' + lines[2] + '\n'
        + lines[3]) << pub << u"the signature uses an unknown algorithm"_s;
    QTest::newRow("short global signature") << QByteArray(lines[0] + '\n' + lines[1] + '\n' + lines[2] + "\nAAAA")
                                            << pub << u"the signature's trusted comment is not signed"_s;
    QTest::newRow("huge") << QByteArray(10'000, 'A') << pub
                          << u"the signature is longer than a minisign signature file"_s;
    QTest::newRow("key is not a key") << m_prehashed << QByteArray("untrusted comment: x\nAAAA\n")
                                      << u"the public key is not a minisign public key"_s;
}

void TestUpdate::malformedSignatureFiles()
{
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, key);
    QFETCH(QString, refusal);
    QCOMPARE(update::verify(m_package, signature, key), refusal);
}

void TestUpdate::installsVerifiedPackage_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("announceLength");
    QTest::addColumn<bool>("viaLink");
    QTest::newRow("prehashed") << false << true << false;
    QTest::newRow("legacy") << true << true << false;
    QTest::newRow("length not announced") << false << false << false;
    QTest::newRow("started through a link") << false << true << true;
}

void TestUpdate::installsVerifiedPackage()
{
    QFETCH(bool, legacy);
    QFETCH(bool, announceLength);
    QFETCH(bool, viaLink);
    auto s = setUp(u"good-%1-%2-%3"_s.arg(legacy).arg(announceLength).arg(viaLink), m_key.publicBase64());
    QVERIFY(s);
    QString link;
    if (viaLink) {
        // The link stays a link; the program it leads to is replaced.
        link = s->installed + u".link"_s;
        QVERIFY(QFile::link(s->installed, link));
        s->updater->setInstalledPath(link);
    }
    fakes::FakeResponse response { 200, {}, m_package };
    response.chunkBytes = 64 * 1024;
    response.chunkIntervalMs = 5;
    if (!announceLength)
        response.announcedLength = fakes::FakeResponse::NoLength;
    const QUrl url = s->updates.addPackage(u"vell-0.2.5"_s, response);
    s->updates.setManifest(fakes::FakeUpdates::manifest(
        u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1((legacy ? m_legacy : m_prehashed).toBase64())));

    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    QVERIFY2(!found.failed(), qPrintable(found.error));
    QVERIFY(found.offer);
    QCOMPARE(found.offer->version, u"0.2.5"_s);
    QCOMPARE(found.offer->current, u"0.2.4"_s);
    QCOMPARE(found.offer->pubDate, u"2026-12-20T09:30:00Z"_s);
    QVERIFY(found.offer->installable);

    QList<UpdateEvent> events;
    const QString error
        = QCoro::waitFor(s->updater->downloadAndInstall(*found.offer, [&](const UpdateEvent &e) { events.append(e); }));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(readFile(s->installed), m_package);
    QCOMPARE(QFileInfo(s->installed).permissions() & QFile::ExeOwner, QFile::ExeOwner);
    QStringList others = othersIn(QFileInfo(s->installed).absolutePath(), s->installed);
    if (viaLink) {
        QVERIFY(QFileInfo(link).isSymLink());
        others.removeAll(QFileInfo(link).fileName());
    }
    QCOMPARE(others, QStringList());

    QVERIFY(events.size() >= 3);
    QCOMPARE(events.first().kind, UpdateEvent::Kind::Started);
    QCOMPARE(events.last().kind, UpdateEvent::Kind::Finished);
    qint64 sum = 0;
    for (const UpdateEvent &e : events.mid(1, events.size() - 2)) {
        QCOMPARE(e.kind, UpdateEvent::Kind::Progress);
        sum += e.chunkLength;
    }
    QCOMPARE(sum, m_package.size());
    QCOMPARE(events.first().contentLength, announceLength ? std::optional<qint64>(m_package.size()) : std::nullopt);
}

void TestUpdate::refusesAndReplacesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // the failure text begins with this
    QTest::newRow("tampered package") << u"tampered"_s << u"the signature does not match the package"_s;
    QTest::newRow("wrong key") << u"wrong key"_s << u"the signature was made with another key"_s;
    QTest::newRow("truncated download") << u"truncated"_s << u"the download"_s;
    QTest::newRow("server error") << u"500"_s << u"the update server answered 500"_s;
    QTest::newRow("larger than the cap") << u"too large"_s << u"the update package is larger than 100000 bytes"_s;
    QTest::newRow("not a signature") << u"garbage signature"_s << u"the signature is not a minisign signature"_s;
    // The package and its signature are genuine; what the signature names is not what is offered.
    QTest::newRow("older release offered as newer") << u"older release"_s << u"the signature is for another release"_s;
    QTest::newRow("release of another target") << u"other target"_s << u"the signature is for another release"_s;
    QTest::newRow("comment naming no release") << u"old comment"_s << u"the signature is for another release"_s;
    QTest::newRow("not a program") << u"not a program"_s << u"the update package is not a program for this machine"_s;
    QTest::newRow("empty package") << u"empty"_s << u"the update package is empty"_s;
}

void TestUpdate::refusesAndReplacesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    auto s = setUp(u"refuse-"_s + QString(kind).replace(u' ', u'-'), m_key.publicBase64());
    QVERIFY(s);
    QByteArray signature = m_prehashed;
    fakes::FakeResponse response { 200, {}, m_package };
    if (kind == u"tampered") {
        response.body[1000] = char(response.body[1000] ^ 0x20);
    } else if (kind == u"wrong key") {
        signature = m_otherSig;
    } else if (kind == u"truncated") {
        response.body = m_package.left(120'000);
        response.announcedLength = m_package.size();
    } else if (kind == u"500") {
        response = fakes::FakeResponse::empty(500);
    } else if (kind == u"too large") {
        update::Limits limits;
        limits.packageBytes = 100'000;
        s->updater->setLimits(limits);
    } else if (kind == u"garbage signature") {
        signature = "untrusted comment: nothing\nnot base64\n";
    } else if (kind == u"older release") {
        signature = m_olderRelease;
    } else if (kind == u"other target") {
        signature = m_otherTarget;
    } else if (kind == u"old comment") {
        signature = m_oldComment;
    } else if (kind == u"not a program") {
        response.body = m_notProgram;
        signature = m_notProgramSig;
    } else if (kind == u"empty") {
        response.body.clear();
    }
    const QUrl url = s->updates.addPackage(u"p"_s, response);
    s->updates.setManifest(
        fakes::FakeUpdates::manifest(u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1(signature)));
    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    QVERIFY2(found.offer, qPrintable(found.error));
    const QString error = QCoro::waitFor(s->updater->downloadAndInstall(*found.offer, {}));
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    QCOMPARE(readFile(s->installed), m_oldProgram);
    QCOMPARE(othersIn(QFileInfo(s->installed).absolutePath(), s->installed), QStringList());
}

void TestUpdate::checkAnswers_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("pubDate");
    QTest::addColumn<QString>("outcome"); // "available", "none", or the start of the failure text
    QTest::newRow("newer") << u"0.2.5"_s << u"2026-12-20T09:30:00Z"_s << u"available"_s;
    QTest::newRow("newer minor, pre-release") << u"0.3.0-beta.1"_s << u"2026-12-20T09:30:00Z"_s << u"available"_s;
    QTest::newRow("same") << u"0.2.4"_s << u"2026-12-20T09:30:00Z"_s << u"none"_s;
    QTest::newRow("older") << u"0.2.3"_s << u"2026-12-20T09:30:00Z"_s << u"none"_s;
    QTest::newRow("pre-release of ours") << u"0.2.4-rc.1"_s << u"2026-12-20T09:30:00Z"_s << u"none"_s;
    QTest::newRow("bad pub_date") << u"0.2.5"_s << u"2026-12-32T09:30:00Z"_s << u"invalid value for `pub_date`: "_s;
    QTest::newRow("pub_date 15 hours ahead") << u"0.2.5"_s << u"2026-12-20T09:30:00+15:00"_s
                                             << u"invalid value for `pub_date`: the offset is out of range"_s;
    QTest::newRow("no manifest") << QString() << QString() << u"the update server answered 404"_s;
}

void TestUpdate::checkAnswers()
{
    QFETCH(QString, version);
    QFETCH(QString, pubDate);
    QFETCH(QString, outcome);
    auto s = setUp(u"check"_s, m_key.publicBase64());
    QVERIFY(s);
    const QUrl url = s->updates.addPackage(u"p"_s, m_package);
    if (!version.isEmpty())
        s->updates.setManifest(fakes::FakeUpdates::manifest(
            version, update::runningTarget(), url, QString::fromLatin1(m_prehashed), pubDate));
    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    if (outcome == u"available") {
        QVERIFY2(found.offer, qPrintable(found.error));
        QCOMPARE(found.offer->version, version);
    } else if (outcome == u"none") {
        QVERIFY2(!found.failed(), qPrintable(found.error));
        QVERIFY(!found.offer);
    } else {
        QVERIFY(!found.offer);
        QVERIFY2(found.error.startsWith(outcome), qPrintable(found.error));
    }
    QCOMPARE(s->updates.packageRequests(u"p"_s), 0);
    QCOMPARE(readFile(s->installed), m_oldProgram);
}

// A server that trickles forever is cut off at the total deadline, however steadily it sends.
void TestUpdate::downloadDeadline()
{
    auto s = setUp(u"deadline"_s, m_key.publicBase64());
    QVERIFY(s);
    update::Limits limits;
    limits.downloadDeadlineMs = 400;
    s->updater->setLimits(limits);
    fakes::FakeResponse response { 200, {}, m_package };
    response.chunkBytes = 1000;
    response.chunkIntervalMs = 20;
    const QUrl url = s->updates.addPackage(u"slow"_s, response);
    s->updates.setManifest(
        fakes::FakeUpdates::manifest(u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1(m_prehashed)));
    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    QVERIFY(found.offer);
    QElapsedTimer clock;
    clock.start();
    const QString error = QCoro::waitFor(s->updater->downloadAndInstall(*found.offer, {}));
    QVERIFY2(error.startsWith(u"the download took longer than"_s), qPrintable(error));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(readFile(s->installed), m_oldProgram);
}

// Installed where this user cannot write (as by the package manager): the update is offered for
// download only, and installing it replaces nothing and fetches nothing.
void TestUpdate::notWritableOffersDownloadOnly()
{
    auto s = setUp(u"readonly"_s, m_key.publicBase64());
    QVERIFY(s);
    const QUrl url = s->updates.addPackage(u"p"_s, m_package);
    s->updates.setManifest(
        fakes::FakeUpdates::manifest(u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1(m_prehashed)));
    const QString folder = QFileInfo(s->installed).absolutePath();
    // Root may write anywhere; the effective user is what counts, so act as nobody for a while.
    const bool root = ::geteuid() == 0;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    if (root)
        QVERIFY(::seteuid(65534) == 0);
    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    const QString error = found.offer ? QCoro::waitFor(s->updater->downloadAndInstall(*found.offer, {})) : QString();
    if (root)
        QVERIFY(::seteuid(0) == 0);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(found.offer, qPrintable(found.error));
    QVERIFY(!found.offer->installable);
    QCOMPARE(found.offer->url, url);
    QVERIFY2(error.startsWith(u"the installed program cannot be replaced by this user"_s), qPrintable(error));
    QCOMPARE(s->updates.packageRequests(u"p"_s), 0);
    QCOMPARE(readFile(s->installed), m_oldProgram);
}

// A copy of a small program checks, installs a signed program over itself and restarts into
// it: the new program then runs in the same process.
void TestUpdate::restartsIntoTheNewProgram()
{
    fakes::FakeHttpServer server;
    QVERIFY(server.start() != 0);
    fakes::FakeUpdates updates(server);
    QVERIFY(QDir(m_dir.path()).mkpath(u"restart"_s));
    const QString program = m_dir.filePath(u"restart/mabble-vell"_s);
    QVERIFY(QFile::copy(QStringLiteral(VELL_UPDATE_PROBE), program));
    const QString marker = m_dir.filePath(u"restart/ran"_s);
    const QString newProgram = QStringLiteral(VELL_UPDATE_MARKER);
    QString error;
    QVERIFY(QFile::copy(newProgram, m_dir.filePath(u"restart-0.2.5"_s)));
    const QByteArray signature = test::minisignSign(m_key, m_dir.filePath(u"restart-0.2.5"_s), false, &error,
        test::releaseComment(u"0.2.5"_s, update::runningTarget()));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QUrl url = updates.addPackage(u"program"_s, readFile(newProgram));
    updates.setManifest(fakes::FakeUpdates::manifest(
        u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1(signature.toBase64())));

    QUrl endpoint = server.origin();
    endpoint.setPath(QString::fromLatin1(fakes::FakeUpdates::ManifestPath));
    QProcess probe;
    probe.start(program, { endpoint.toString(), m_key.publicBase64(), u"0.2.4"_s });
    QVERIFY(probe.waitForStarted());
    // The fake server lives on this thread: keep its event loop turning while the probe runs.
    QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 20000);
    const QList<QByteArray> out = probe.readAllStandardOutput().split('\n');
    QVERIFY2(probe.exitCode() == 0, out.value(1).constData());
    QCOMPARE(readFile(program), readFile(newProgram));
    QTRY_VERIFY(QFile::exists(marker));
    QCOMPARE(readFile(marker).trimmed(), "0.2.5 " + out.value(0));
}

void TestUpdate::packageManaged_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("managed");
    QTest::newRow("listed by dpkg, outside /usr") << u"/etc/debian_version"_s << true;
    QTest::newRow("listed by dpkg, under /usr") << u"/usr/bin/ls"_s << true;
    QTest::newRow("under /usr, unknown to dpkg") << u"/usr/lib/mabble-vell-nowhere/mabble-vell"_s << true;
    QTest::newRow("reached through /bin") << u"/bin/ls"_s << true;
    QTest::newRow("/usr/local") << u"/usr/local/lib/mabble-vell-nowhere/mabble-vell"_s << false;
    QTest::newRow("a folder of the user") << m_dir.filePath(u"mine/mabble-vell"_s) << false;
    QTest::newRow("a wildcard dpkg would expand") << m_dir.filePath(u"mine/mabble-vell*"_s) << true;
}

void TestUpdate::packageManaged()
{
    QFETCH(QString, path);
    QFETCH(bool, managed);
    QCOMPARE(update::packageManaged(path), managed);
}

// A program of the package manager is never replaced, whatever this user may write (root
// included): the update is offered for download only. /usr/bin/ls is only ever checked: its
// package is not even served, so nothing could be written over it.
void TestUpdate::packageManagerOwnedOffersDownloadOnly()
{
    auto s = setUp(u"managed"_s, m_key.publicBase64());
    QVERIFY(s);
    const QString ls = u"/usr/bin/ls"_s;
    const QByteArray before = readFile(ls);
    QVERIFY(!before.isEmpty());
    s->updater->setInstalledPath(ls);
    QUrl url = s->server.origin();
    url.setPath(u"/updates/never-served"_s);
    s->updates.setManifest(
        fakes::FakeUpdates::manifest(u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1(m_prehashed)));
    const UpdateCheck found = QCoro::waitFor(s->updater->check());
    QVERIFY2(found.offer, qPrintable(found.error));
    QVERIFY(!found.offer->installable);
    const QString error = QCoro::waitFor(s->updater->downloadAndInstall(*found.offer, {}));
    QVERIFY2(error.startsWith(u"the installed program belongs to the system's package manager"_s), qPrintable(error));
    QCOMPARE(s->updates.packageRequests(u"never-served"_s), 0);
    QCOMPARE(readFile(ls), before);
}

void TestUpdate::staleDownloadsAreRemoved()
{
    const QString dir = m_dir.filePath(u"stale"_s);
    QVERIFY(QDir(m_dir.path()).mkpath(u"stale"_s));
    const QString program = dir + u"/mabble-vell"_s;
    QVERIFY(writeFile(program, m_oldProgram));
    const QStringList stale { u".mabble-vell.update-a1B2c3"_s, u".mabble-vell.update-XXXXXX"_s };
    const QStringList kept { u".mabble-vell.update-toolong"_s, u".other.update-a1B2c3"_s,
        u"mabble-vell.update-a1B2c3"_s, u".mabble-vell-loopback.update-a1B2c3"_s };
    for (const QString &name : stale + kept)
        QVERIFY(writeFile(dir + u'/' + name, "partial"));
    // Through a link too: the folder of the program it leads to is the one cleared.
    const QString link = m_dir.filePath(u"stale-link"_s);
    QVERIFY(QFile::link(program, link));
    QCOMPARE(update::removeStaleDownloads(link), int(stale.size()));
    QStringList left = othersIn(dir, program);
    left.sort();
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(readFile(program), m_oldProgram);
}

void TestUpdate::endlessAnswersStayBounded_data()
{
    QTest::addColumn<bool>("package");
    QTest::newRow("manifest") << false;
    QTest::newRow("package") << true;
}

// An answer that never ends, sent at loopback speed while this thread is busy, is held back by
// Qt's network thread and cut off at its cap: memory stays flat.
void TestUpdate::endlessAnswersStayBounded()
{
    QFETCH(bool, package);
    test::EndlessServer endless;
    QVERIFY(endless.port() != 0);
    auto s = setUp(package ? u"endless-package"_s : u"endless-manifest"_s, m_key.publicBase64());
    QVERIFY(s);
    update::Limits limits;
    limits.packageBytes = 64 << 20;
    update::Updater updater(
        endless.url(QString::fromLatin1(fakes::FakeUpdates::ManifestPath)), m_key.publicBase64(), u"0.2.4"_s);
    updater.setInstalledPath(s->installed);
    updater.setLimits(limits);
    UpdateOffer offer;
    offer.version = u"0.2.5"_s;
    offer.url = endless.url(u"/updates/endless"_s);
    offer.signature = QString::fromLatin1(m_prehashed);
    const qint64 before = test::residentBytes();
    QString error;
    if (package) {
        auto task = updater.downloadAndInstall(offer, {});
        endless.blockOnceConnected(1000);
        error = QCoro::waitFor(std::move(task));
        QVERIFY2(error.startsWith(u"the update package is larger than"_s), qPrintable(error));
    } else {
        auto task = updater.check();
        endless.blockOnceConnected(1000);
        error = QCoro::waitFor(std::move(task)).error;
        QVERIFY2(error.startsWith(u"the update manifest is larger than"_s), qPrintable(error));
    }
    const qint64 growth = test::residentBytes() - before;
    qInfo("sent %lld MB, resident memory grew by %lld MB", endless.sent() >> 20, growth >> 20);
    QVERIFY2(growth < 100 << 20, qPrintable(u"grew by %1 bytes"_s.arg(growth)));
    QCOMPARE(readFile(s->installed), m_oldProgram);
    QCOMPARE(othersIn(QFileInfo(s->installed).absolutePath(), s->installed), QStringList());
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
