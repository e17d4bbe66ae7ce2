// SPDX-License-Identifier: GPL-3.0-or-later
// The update as a user meets it: a real main window on the offscreen platform checks the fake
// update server 4 s after it appears, the update bar offers the signed package, a click on its
// button downloads and verifies it, the installed program is replaced and the backend is asked
// to restart.
#include "backend/shell/backend.h"
#include "backend/update/manifest.h"
#include "backend/update/updater.h"
#include "fakes/fakehttpserver.h"
#include "fakes/fakeservice.h"
#include "fakes/fakeupdates.h"
#include "interface/account/sessionstore.h"
#include "interface/root/interface.h"
#include "interface/shellbridge/shellbridge.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/updates/updatestore.h"
#include "support/minisigntool.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "interface/window/qmlplugins.h"

using namespace Qt::StringLiterals;
using namespace vell;

class TestE2eUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void tamperedPackageEndsInError();
    void barOffersTheUpdateAndInstallsIt();

private:
    void clickInstall();

    QTemporaryDir m_dir;
    fakes::FakeHttpServer m_server;
    std::unique_ptr<fakes::FakeUpdates> m_updates;
    std::unique_ptr<fakes::FakeService> m_service;
    QByteArray m_package;
    QByteArray m_oldProgram = "#!/bin/sh\n# Mabble Vell 0.2.4\n";
    fakes::FakeResponse m_response;
    QString m_installed;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<backend::Backend> m_backend;
    std::unique_ptr<ShellBridge> m_mainBridge, m_overlayBridge;
    std::unique_ptr<Interface> m_mainRoot, m_overlayRoot;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_main, m_overlay;
    QElapsedTimer m_sinceFrame; // the main frame starts the schedule as it appears
};

void TestE2eUpdate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start() != 0);
    m_updates = std::make_unique<fakes::FakeUpdates>(m_server);
    m_service = std::make_unique<fakes::FakeService>(m_server);

    QString error;
    const test::MinisignKey key = test::makeMinisignKey(m_dir.path(), u"release"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_package = test::programLike(QByteArray(2'000'000, '#'));
    const QString packagePath = m_dir.filePath(u"mabble-vell-0.2.5"_s);
    {
        QFile f(packagePath);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(m_package) == m_package.size());
    }
    // Signed as releases are, by the release step itself.
    QProcess sign;
    sign.start(QStringLiteral(VELL_SOURCE_DIR "/scripts/sign-release"),
        { key.secretPath, packagePath, u"0.2.5"_s, update::runningTarget() });
    QVERIFY(sign.waitForFinished(30000));
    QVERIFY2(sign.exitCode() == 0, sign.readAllStandardError().constData());
    const QByteArray signature = QByteArray::fromBase64(sign.readAllStandardOutput().trimmed());
    QVERIFY(signature.contains("trusted comment: mabble-vell 0.2.5 "));
    m_response = fakes::FakeResponse { 200, {}, m_package };
    m_response.chunkBytes = 256 * 1024;
    m_response.chunkIntervalMs = 20;
    // First served with one byte changed on the way.
    fakes::FakeResponse tampered = m_response;
    tampered.body[600'000] = 'x';
    const QUrl url = m_updates->addPackage(u"mabble-vell-0.2.5"_s, tampered);
    m_updates->setManifest(fakes::FakeUpdates::manifest(
        u"0.2.5"_s, update::runningTarget(), url, QString::fromLatin1(signature.toBase64())));

    // The program "installed" in a folder of its own, where this user may replace it.
    QVERIFY(QDir(m_dir.path()).mkpath(u"bin"_s));
    m_installed = m_dir.filePath(u"bin/mabble-vell"_s);
    {
        QFile f(m_installed);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(m_oldProgram) > 0);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Deployment deployment = Deployment::loopback(m_server.origin());
    deployment.updaterPublicKey = key.publicBase64();
    m_backend = std::make_unique<backend::Backend>(deployment);
    m_backend->updater().setInstalledPath(m_installed);
    m_store = std::make_unique<KeyValueStore>(m_dir.filePath(u"kv.sqlite3"_s));
    m_mainBridge = std::make_unique<ShellBridge>(m_backend.get(), u"main"_s);
    m_overlayBridge = std::make_unique<ShellBridge>(m_backend.get(), u"overlay"_s);
    m_mainRoot = std::make_unique<Interface>(m_mainBridge.get(), m_store.get(), false, deployment);
    m_overlayRoot = std::make_unique<Interface>(m_overlayBridge.get(), m_store.get(), true, deployment);
    QVERIFY(m_mainRoot->updates());
    QVERIFY(!m_overlayRoot->updates());
    m_engine = std::make_unique<QQmlEngine>();
    m_sinceFrame.start();
    m_main = m_mainRoot->createWindow(*m_engine);
    m_overlay = m_overlayRoot->createWindow(*m_engine);
    QVERIFY(m_main && m_overlay);
    m_backend->attachWindows(m_main, m_overlay);
}

void TestE2eUpdate::cleanupTestCase()
{
    delete m_main;
    delete m_overlay;
    m_engine.reset();
    m_mainRoot.reset();
    m_overlayRoot.reset();
    m_mainBridge.reset();
    m_overlayBridge.reset();
    m_backend.reset();
}

void TestE2eUpdate::clickInstall()
{
    auto *button = m_main->findChild<QQuickItem *>(u"updateInstall"_s);
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible() && button->width() > 0);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(m_main, Qt::LeftButton, {}, centre);
    QCOMPARE(m_mainRoot->updates()->status(), u"downloading"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isVisible(), 2000); // the bar now shows the progress only
}

// The first check comes 4 s after the window appears; a package altered on the way is
// downloaded, refused and never installed.
void TestE2eUpdate::tamperedPackageEndsInError()
{
    UpdateStore *updates = m_mainRoot->updates();
    QSignalSpy restarts(m_backend.get(), &backend::Backend::restartRequested);
    m_main->show();
    QCOMPARE(updates->status(), u"idle"_s);
    // The update bar belongs to the main frame, which is for members.
    QTRY_VERIFY(m_mainRoot->session()->status() != u"booting"_s);
    QVERIFY(QCoro::waitFor(
        m_mainRoot->session()->loginWithToken(QString::fromLatin1(fakes::FakeService::DemoUploadToken))));
    QTRY_COMPARE_WITH_TIMEOUT(updates->status(), u"available"_s, 15000);
    QVERIFY2(m_sinceFrame.elapsed() >= 4000, qPrintable(QString::number(m_sinceFrame.elapsed())));
    QVERIFY(m_server.paths().contains(QString::fromLatin1(fakes::FakeUpdates::ManifestPath)));
    QCOMPARE(updates->version(), u"0.2.5"_s);
    QCOMPARE(updates->current(), u"0.2.4"_s);

    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(updates->status(), u"error"_s, 20000);
    QVERIFY(!updates->barVisible());
    QCOMPARE(restarts.count(), 0);
    QFile installed(m_installed);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), m_oldProgram);
    QCOMPARE(QDir(QFileInfo(m_installed).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Checked again by hand (the version line's button), the intact package installs and the
// backend is asked to restart into it.
void TestE2eUpdate::barOffersTheUpdateAndInstallsIt()
{
    UpdateStore *updates = m_mainRoot->updates();
    m_updates->addPackage(u"mabble-vell-0.2.5"_s, m_response);
    QSignalSpy restarts(m_backend.get(), &backend::Backend::restartRequested);
    QCOMPARE(updates->buttonKey(), u"update.error"_s);
    updates->press();
    QTRY_COMPARE_WITH_TIMEOUT(updates->status(), u"available"_s, 10000);
    QVERIFY(updates->barVisible());

    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(restarts.count(), 1, 20000);
    QCOMPARE(updates->percent(), 100);
    QFile installed(m_installed);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), m_package);
    QCOMPARE(installed.permissions() & QFile::ExeOwner, QFile::ExeOwner);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TestE2eUpdate test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_update.moc"
