// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/install.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

bool packageManaged(const QString &executable)
{
    // The path as started and the file it leads to: either may be the one dpkg knows.
    QStringList paths { QFileInfo(executable).absoluteFilePath() };
    if (const QString real = resolved(executable).absoluteFilePath(); real != paths.first())
        paths << real;
    for (const QString &path : paths) {
        if (path.startsWith(u"/usr/"_s) && !path.startsWith(u"/usr/local/"_s))
            return true;
        // dpkg reads wildcards in its argument; a path with one is not ours to guess about.
        if (path.contains(QRegularExpression(u"[*?\\[\\]\\\\]"_s)))
            return true;
    }
    for (const QString &path : paths) {
        QProcess dpkg;
        dpkg.setStandardErrorFile(QProcess::nullDevice());
        dpkg.setStandardOutputFile(QProcess::nullDevice());
        dpkg.start(u"dpkg"_s, { u"-S"_s, path });
        if (!dpkg.waitForStarted(5000))
            return false; // no dpkg on this system: nothing it manages
        // A dpkg that does not answer cannot vouch for the file either way: leave it alone.
        if (!dpkg.waitForFinished(10000)) {
            dpkg.kill();
            dpkg.waitForFinished(1000);
            return true;
        }
        if (dpkg.exitStatus() == QProcess::NormalExit && dpkg.exitCode() == 0)
            return true;
    }
    return false;
}

bool installable(const QString &executable)
{
    return replaceable(executable) && !packageManaged(executable);
}

int removeStaleDownloads(const QString &executable)
{
    const QFileInfo info = resolved(executable);
    const QString prefix = u'.' + info.fileName() + u".update-"_s;
    QDir dir(info.absolutePath());
    int removed = 0;
    for (const QString &name : dir.entryList({ prefix + u"??????"_s }, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {
        };
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

PackageFile::PackageFile(const QString &executable)
    : m_executable(executable)
{
    const QFileInfo info = resolved(executable);
    m_target = QFile::encodeName(info.absoluteFilePath());
    m_dir = QFile::encodeName(info.absolutePath());
}

PackageFile::~PackageFile()
{
    unmap();
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.isEmpty() && !m_installed)
        ::unlink(m_temp.constData());
}

QString PackageFile::open()
{
    if (m_fd >= 0)
        return {};
    QByteArray temp
        = m_dir + "/." + QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).fileName()) + ".update-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(u"cannot write beside %1"_s.arg(m_executable));
    m_fd = fd;
    m_temp = temp;
    return {};
}

QString PackageFile::append(QByteArrayView bytes)
{
    if (m_fd < 0)
        return u"the new program is not open"_s;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemError(u"cannot write the new program"_s);
        data += n;
        left -= n;
        m_size += n;
    }
    return {};
}

void PackageFile::unmap()
{
    if (m_map)
        ::munmap(m_map, size_t(m_size));
    m_map = nullptr;
}

QString PackageFile::map(QByteArrayView *bytes)
{
    unmap();
    *bytes = {};
    if (m_fd < 0 || m_size == 0)
        return {};
    void *p = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED)
        return systemError(u"cannot read the new program"_s);
    m_map = p;
    *bytes = QByteArrayView(static_cast<const char *>(p), m_size);
    return {};
}

QString PackageFile::install()
{
    if (m_fd < 0)
        return u"the new program is not open"_s;
    unmap();
    struct stat st {
    };
    if (::stat(m_target.constData(), &st) != 0)
        return systemError(u"cannot read %1"_s.arg(m_executable));
    if (::fchmod(m_fd, st.st_mode & 07777) != 0)
        return systemError(u"cannot set the new program's mode"_s);
    if (::fsync(m_fd) != 0)
        return systemError(u"cannot flush the new program to disk"_s);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return systemError(u"cannot write the new program"_s);
    if (::rename(m_temp.constData(), m_target.constData()) != 0)
        return systemError(u"cannot replace %1"_s.arg(m_executable));
    m_installed = true;
    // The rename itself is durable only once the folder is flushed.
    if (const int dirFd = ::open(m_dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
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
