// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include "backend/shell/backend.h"
#include "backend/shell/identity.h"
#include "backend/shell/singleinstance.h"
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
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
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

} // namespace

int run(int argc, char **argv, const Deployment &deployment)
{
    QApplication app(argc, argv);
    backend::applyIdentity();
    QApplication::setQuitOnLastWindowClosed(false);

    backend::Backend backend(deployment);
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
    backend.setLaunchUrls(links);
    QObject::connect(&instance, &backend::SingleInstance::activated, &backend, [&backend](const QStringList &urls) {
        backend.reopen();
        backend.deliverDeepLinks(urls);
    });
    quitOnSignals();
    QObject::connect(&backend, &backend::Backend::quitRequested, &app, [](int code) { QCoreApplication::exit(code); });

#ifdef HAVE_VELL_ASSETS
    registerFonts();
    QGuiApplication::setWindowIcon(artwork::appIcon());
#endif
    QQuickStyle::setStyle(u"Basic"_s);
#ifndef Q_OS_MACOS
    // Off macOS the surfaces are opaque text and shapes, which the software scene graph redraws
    // by dirty region; the OpenGL renderer repaints the whole window every frame, and where GL
    // is itself software (Xvfb, VMs, many laptops on fallback drivers) that costs ten times the
    // CPU while a song plays.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
    KeyValueStore store;
    ShellBridge mainBridge(&backend, u"main"_s);
    ShellBridge overlayBridge(&backend, u"overlay"_s);
    Interface mainRoot(&mainBridge, &store, false, deployment);
    Interface overlayRoot(&overlayBridge, &store, true, deployment);

    QQmlEngine engine;
    QQuickWindow *mainWindow = mainRoot.createWindow(engine);
    QQuickWindow *overlayWindow = overlayRoot.createWindow(engine);
    if (!mainWindow || !overlayWindow)
        return 1;
    backend.attachWindows(mainWindow, overlayWindow);

    const QString error = backend.setUp();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "error while building Mabble Vell: %s\n", qPrintable(error));
        return 1;
    }
    mainWindow->show();
    mainWindow->requestActivate();

    const int code = QApplication::exec();
    delete overlayWindow;
    delete mainWindow;
    return code;
}

} // namespace vell::app
