// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/install.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::update {

using namespace Qt::StringLiterals;

namespace {

QString systemError(const QString &what)
{
    return u"%1: %2"_s.arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

namespace {

// A link to the program is followed: the file it leads to is the one replaced.
QFileInfo resolved(const QString &executable)
{
    const QFileInfo info(executable);
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info : QFileInfo(target);
}

} // namespace

bool replaceable(const QString &executable)
{
    const QFileInfo info = resolved(executable);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    return info.isFile() && ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0
        && ::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString replaceExecutable(const QString &executable, QByteArrayView bytes)
{
    const QFileInfo info = resolved(executable);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    struct stat st {
    };
    if (::stat(target.constData(), &st) != 0)
        return systemError(u"cannot read %1"_s.arg(executable));

    // Beside the old file, so the rename stays on one file system and is atomic.
    QByteArray temp = dir + "/." + QFile::encodeName(info.fileName()) + ".update-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(u"cannot write beside %1"_s.arg(executable));
    auto abandon = [&](const QString &what) {
        const QString text = systemError(what);
        ::close(fd);
        ::unlink(temp.constData());
        return text;
    };
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(u"cannot write the new program"_s);
        data += n;
        left -= n;
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        return abandon(u"cannot set the new program's mode"_s);
    if (::fsync(fd) != 0)
        return abandon(u"cannot flush the new program to disk"_s);
    if (::close(fd) != 0) {
        const QString text = systemError(u"cannot write the new program"_s);
        ::unlink(temp.constData());
        return text;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const QString text = systemError(u"cannot replace %1"_s.arg(executable));
        ::unlink(temp.constData());
        return text;
    }
    // The rename itself is durable only once the folder is flushed.
    if (const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

QString restartInto(const QString &executable)
{
    const QByteArray path = QFile::encodeName(executable);
    char *const argv[] = { const_cast<char *>(path.constData()), nullptr };
    ::execv(path.constData(), argv);
    return systemError(u"cannot start %1"_s.arg(executable));
}

} // namespace vell::update
