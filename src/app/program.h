// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/deployment.h"

#include <QString>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace vell {
class KeyValueStore;
class ShellBridge;
class Interface;
} // namespace vell

namespace vell::backend {
class Backend;
}

namespace vell::app {

// The program inside a running QApplication: the backend, both windows with their interfaces,
// and the set-up routine. The event loop and the single-instance check are the caller's.
class Program
{
public:
    explicit Program(const Deployment &deployment);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Both windows, then the set-up routine; shows the main window. An error text when the
    // program cannot run.
    QString start();

    backend::Backend &backend() { return *m_backend; }
    QQuickWindow *mainWindow() const { return m_main; }
    QQuickWindow *overlayWindow() const { return m_overlay; }

private:
    Deployment m_deployment;
    std::unique_ptr<backend::Backend> m_backend;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<ShellBridge> m_mainBridge;
    std::unique_ptr<ShellBridge> m_overlayBridge;
    std::unique_ptr<Interface> m_mainRoot;
    std::unique_ptr<Interface> m_overlayRoot;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_main = nullptr;
    QQuickWindow *m_overlay = nullptr;
};

// X11 unless the user chose a platform: the overlay's placement, staying on top, showing on
// every workspace and the key grab need it, and Wayland sessions run X11 programs through
// XWayland. Falls back to Wayland where there is no X server at all.
void preferX11(int argc, char **argv);

} // namespace vell::app
