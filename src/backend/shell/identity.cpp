// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/identity.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace vell::backend {

using namespace Qt::StringLiterals;

QString Identity::productName()
{
    return u"Mabble Vell"_s;
}

QString Identity::version()
{
    return u"0.2.4"_s;
}

QString Identity::bundleIdentifier()
{
    return u"com.orrinmabble.vell"_s;
}

void applyIdentity()
{
    QCoreApplication::setApplicationName(Identity::productName());
    QCoreApplication::setApplicationVersion(Identity::version());
    QCoreApplication::setOrganizationName(u"Orrin Mabble"_s);
    QCoreApplication::setOrganizationDomain(u"orrinmabble.com"_s);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // No display name: Qt appends it to every window title off macOS ("… — Mabble Vell").
        // The desktop entry's name carries the product name to the desktop instead.
        QGuiApplication::setDesktopFileName(Identity::bundleIdentifier());
    }
}

} // namespace vell::backend
