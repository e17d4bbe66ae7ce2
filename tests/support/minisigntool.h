// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Key pairs and signatures made by the real minisign program, for the updater's tests.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace vell::test {

struct MinisignKey {
    QString publicPath;
    QString secretPath;

    QByteArray publicFile() const
    {
        QFile f(publicPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // As the deployment holds it: Base64 of the public-key file.
    QString publicBase64() const { return QString::fromLatin1(publicFile().toBase64()); }
};

// The trusted comment that release packages are signed with.
inline QString releaseComment(const QString &version, const QString &target)
{
    return QStringLiteral("mabble-vell %1 %2").arg(version, target);
}

// `body` made to begin as a program for this machine: the ELF header of the running test itself.
inline QByteArray programLike(QByteArray body)
{
    QFile self(QStringLiteral("/proc/self/exe"));
    const QByteArray header = self.open(QIODevice::ReadOnly) ? self.read(64) : QByteArray();
    return header + body.mid(header.size());
}

// Runs minisign; returns its error output on failure, empty on success.
inline QString runMinisign(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("minisign"), args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("minisign did not start: ") + p.errorString();
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("minisign %1 failed: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()));
    return {};
}

// A new key pair without a password in `dir`, named `name`.pub / `name`.key.
inline MinisignKey makeMinisignKey(const QString &dir, const QString &name, QString *error)
{
    MinisignKey key { QDir(dir).filePath(name + QStringLiteral(".pub")),
        QDir(dir).filePath(name + QStringLiteral(".key")) };
    *error = runMinisign({ QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("-p"),
        key.publicPath, QStringLiteral("-s"), key.secretPath });
    return key;
}

// Signs `file` (prehashed unless `legacy`); returns the signature file's text.
inline QByteArray minisignSign(const MinisignKey &key, const QString &file, bool legacy, QString *error,
    const QString &trustedComment = QStringLiteral("timestamp:1766300000\tfile:mabble-vell"))
{
    const QString sig = file + QStringLiteral(".minisig");
    QStringList args { QStringLiteral("-S"), QStringLiteral("-s"), key.secretPath, QStringLiteral("-m"), file,
        QStringLiteral("-x"), sig, QStringLiteral("-t"), trustedComment };
    if (legacy)
        args << QStringLiteral("-l");
    *error = runMinisign(args);
    QFile f(sig);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace vell::test
