// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

namespace vell::update {

// The running program's executable can be replaced by this user: the file and its folder are
// writable with the process's own rights.
bool replaceable(const QString &executable);

// The executable belongs to the system's package manager: it lies under /usr outside
// /usr/local, or dpkg lists it. Such a program is never replaced, whoever runs it.
bool packageManaged(const QString &executable);

// Neither managed by the package manager nor beyond this user's rights: an update may replace it.
bool installable(const QString &executable);

// Removes what an interrupted update left beside `executable` (its hidden ".NAME.update-XXXXXX"
// files of this user). Only the running instance calls it, before any update starts. Returns
// how many went.
int removeStaleDownloads(const QString &executable);

// A new version of `executable` written beside it (so the final rename stays on one file system
// and is atomic), and removed again unless installed.
class PackageFile
{
public:
    explicit PackageFile(const QString &executable);
    ~PackageFile();
    PackageFile(const PackageFile &) = delete;
    PackageFile &operator=(const PackageFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }
    QString path() const { return QString::fromLocal8Bit(m_temp); }

    // Each returns the failure text, empty on success.
    QString open();
    QString append(QByteArrayView bytes);
    // The whole file, mapped read-only until the next call or the end of this object.
    QString map(QByteArrayView *bytes);
    // Gives the file the old program's mode, flushes it to disk, renames it over the old one
    // and flushes the folder. On failure the old program stays.
    QString install();

private:
    void unmap();

    QString m_executable;
    QByteArray m_target; // the file a link to the program leads to
    QByteArray m_dir;
    QByteArray m_temp;
    int m_fd = -1;
    qint64 m_size = 0;
    void *m_map = nullptr;
    bool m_installed = false;
};

// Starts `executable` in place of this process (same process id); returns only on failure,
// with the reason.
QString restartInto(const QString &executable);

} // namespace vell::update
