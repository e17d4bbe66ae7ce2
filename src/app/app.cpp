// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include "app/program.h"

#include "backend/shell/backend.h"
#include "backend/shell/identity.h"
#include "backend/shell/scenegraph.h"
#include "backend/shell/singleinstance.h"
#include "backend/update/install.h"
#include "interface/root/interface.h"
#include "interface/shellbridge/shellbridge.h"
#include "interface/storage/keyvaluestore.h"
#ifdef HAVE_VELL_ASSETS
#include "interface/assets/artwork.h"
#include "interface/assets/fonts.h"
#endif

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "interface/window/qmlplugins.h"

namespace vell::app {

using namespace Qt::StringLiterals;

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT/SIGTERM end the program through the event loop, so everything shuts down in order.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void onBrokenPipe(int)
{ }

// A write to a pipe nobody reads any more (the terminal or launcher that took our output has gone)
// fails with EPIPE instead of ending the program without a word. Caught rather than ignored: the
// programs we start get the default back at exec, as they expect.
void surviveClosedPipes()
{
    struct sigaction sa {
    };
    sa.sa_handler = onBrokenPipe;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

// A window's update request waits 5 ms by default before it is delivered, so that a frame asked for on a
// tick of the animation clock is drawn on a second wake-up of its own: at 0 it is drawn on the same one.
void updateOnTheSameWakeUp()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

} // namespace

Program::Program(const Deployment &deployment)
    : m_deployment(deployment)
    , m_backend(std::make_unique<backend::Backend>(deployment))
{ }

Program::~Program()
{
    delete m_overlay;
    delete m_main;
}

QString Program::start()
{
#ifdef HAVE_VELL_ASSETS
    registerFonts();
#endif
    QQuickStyle::setStyle(u"Basic"_s);
    // Where OpenGL is itself software (Xvfb, VMs, fallback drivers) the software scene graph,
    // which redraws by dirty region, costs a tenth of a GL window repainted every frame.
#ifndef Q_OS_MACOS
    const bool userChose
        = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    const QString glRenderer = userChose || !backend::mayHaveGpu() ? QString() : backend::probeOpenGLRenderer();
    if (backend::chooseSceneGraph(userChose, glRenderer) == backend::SceneGraph::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
    m_store = std::make_unique<KeyValueStore>();
    m_mainBridge = std::make_unique<ShellBridge>(m_backend.get(), u"main"_s);
    m_overlayBridge = std::make_unique<ShellBridge>(m_backend.get(), u"overlay"_s);
    m_mainRoot = std::make_unique<Interface>(m_mainBridge.get(), m_store.get(), false, m_deployment);
    m_overlayRoot = std::make_unique<Interface>(m_overlayBridge.get(), m_store.get(), true, m_deployment);

    // The interfaces start inside createWindow and may talk to the backend at once (tray texts,
    // the overlay title); the backend keeps what arrives before the tray and the windows exist.
    m_engine = std::make_unique<QQmlEngine>();
    m_main = m_mainRoot->createWindow(*m_engine);
    // The overlay is hidden at start: its surface is made once the main window has drawn its first frame.
    m_overlay = m_overlayRoot->createWindow(*m_engine, true);
    if (!m_main || !m_overlay)
        return u"the windows could not be made"_s;
    auto *overlaySurface = new QTimer(m_overlay);
    overlaySurface->setSingleShot(true);
    QObject::connect(overlaySurface, &QTimer::timeout, m_overlay, [overlay = m_overlay, overlaySurface] {
        Interface::loadSurface(overlay);
        overlaySurface->deleteLater();
    });
    // Should no frame come (a main window never exposed), a second is the longest it waits.
    overlaySurface->start(1000);
    QObject::connect(
        m_main, &QQuickWindow::frameSwapped, overlaySurface, [overlaySurface] { overlaySurface->start(0); },
        Qt::QueuedConnection);
#ifdef HAVE_VELL_ASSETS
    // The icon is looked up in the icon theme and decoded at two sizes: worth a few tens of
    // milliseconds that the first frame need not wait for.
    QObject::connect(
        m_main, &QQuickWindow::frameSwapped, m_main, [] { QGuiApplication::setWindowIcon(artwork::appIcon()); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
#endif
    m_backend->attachWindows(m_main, m_overlay);

    const QString error = m_backend->setUp();
    if (!error.isEmpty())
        return error;
    m_main->show();
    m_main->requestActivate();
    return {};
}

void preferX11(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

int run(int argc, char **argv, const Deployment &deployment, QString *restartInto)
{
    surviveClosedPipes();
    preferX11(argc, argv);
    updateOnTheSameWakeUp();
    QApplication app(argc, argv);
    backend::applyIdentity();
    QApplication::setQuitOnLastWindowClosed(false);

    auto program = std::make_unique<Program>(deployment);
    backend::Backend &backend = program->backend();
    const QStringList links = backend::SingleInstance::deepLinks(app.arguments().mid(1), backend.urlSchemes());

    // A second launch hands its links to the running program, which shows its main window.
    // A running instance that does not answer (stopped, hung) still owns the name: this launch
    // ends rather than become a second one.
    backend::SingleInstance instance;
    switch (instance.start(links)) {
    case backend::SingleInstance::Outcome::HandedOver:
        return 0;
    case backend::SingleInstance::Outcome::Unreachable:
        return 1;
    case backend::SingleInstance::Outcome::Owner:
        break;
    }
    // Only the running instance may clear what an interrupted update left beside the program.
    update::removeStaleDownloads(QCoreApplication::applicationFilePath());
    backend.setLaunchUrls(links);
    QObject::connect(&instance, &backend::SingleInstance::activated, &backend, [&backend](const QStringList &urls) {
        backend.reopen();
        backend.deliverDeepLinks(urls);
    });
    quitOnSignals();
    QObject::connect(&backend, &backend::Backend::quitRequested, &app, [](int code) { QCoreApplication::exit(code); });
    // The executable's path is read now: once replaced, the running image is no longer there.
    const QString executable = QCoreApplication::applicationFilePath();
    bool restart = false;
    QObject::connect(&backend, &backend::Backend::restartRequested, &app, [&restart] {
        restart = true;
        QCoreApplication::exit(0);
    });

    const QString error = program->start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "error while building Mabble Vell: %s\n", qPrintable(error));
        return 1;
    }
    const int code = QApplication::exec();
    // The windows, the socket and the backend go before a restart replaces this process.
    program.reset();
    if (restart && restartInto)
        *restartInto = executable;
    return code;
}

} // namespace vell::app
