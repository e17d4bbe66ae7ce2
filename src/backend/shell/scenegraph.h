// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell::backend {

// Which scene graph draws the windows.
enum class SceneGraph {
    Qt, // whatever Qt picks: the GPU path, or what the user's QT_QUICK_BACKEND / QSG_RHI_BACKEND says
    Software, // Qt's software renderer, which repaints only what changed
};

// True for OpenGL renderers that draw on the CPU (Mesa's llvmpipe and softpipe, swrast), and for none.
bool isSoftwareRasteriser(const QString &glRenderer);

// The user's choice of backend wins; otherwise the GPU path only where OpenGL runs on hardware: a GL
// rasteriser on the CPU repaints the whole window every frame, which costs far more than the software
// scene graph's repaint of what changed.
SceneGraph chooseSceneGraph(bool userChoseBackend, const QString &glRenderer);

// Whether a GPU might draw for us at all: the X server offers direct rendering (DRI3 or DRI2), or, off
// X, the kernel has a render node. Cheap, and loads no GL driver (Xvfb and most VMs answer no).
bool mayHaveGpu();

// The renderer string of an OpenGL context made for the probe, empty when none can be made. Loads the GL
// driver into the process, so it is asked only where mayHaveGpu() holds.
QString probeOpenGLRenderer();

} // namespace vell::backend
