// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/scenegraph.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vell::backend {

using namespace Qt::StringLiterals;

bool isSoftwareRasteriser(const QString &glRenderer)
{
    const QString r = glRenderer.toLower();
    return r.trimmed().isEmpty() || r.contains(u"llvmpipe") || r.contains(u"softpipe") || r.contains(u"swrast")
        || r.contains(u"software rasterizer");
}

SceneGraph chooseSceneGraph(bool userChoseBackend, const QString &glRenderer)
{
    if (userChoseBackend)
        return SceneGraph::Qt;
    return isSoftwareRasteriser(glRenderer) ? SceneGraph::Software : SceneGraph::Qt;
}

bool mayHaveGpu()
{
    if (QGuiApplication::platformName() == u"xcb") {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return false;
        bool direct = false;
        for (const char *name : { "DRI3", "DRI2" }) {
            const xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, uint16_t(qstrlen(name)), name);
            if (xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
                direct = direct || reply->present;
                std::free(reply);
            }
        }
        return direct;
    }
    return !QDir(u"/dev/dri"_s).entryList({ u"renderD*"_s }, QDir::System).isEmpty();
}

QString probeOpenGLRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    QString name = renderer ? QString::fromUtf8(renderer) : QString();
    context.doneCurrent();
    return name;
}

} // namespace vell::backend
