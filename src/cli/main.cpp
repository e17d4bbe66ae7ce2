// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>

namespace vell::cli {
int runMain(int argc, char **argv);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mabble-vell-cli"));
    return vell::cli::runMain(argc, argv);
}
