// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/package.h"

#include <QSysInfo>

#include <cstring>
#include <elf.h>

namespace vell::update {

using namespace Qt::StringLiterals;

QByteArray releaseComment(const Release &release)
{
    return "mabble-vell " + release.version.toUtf8() + ' ' + release.target.toUtf8();
}

namespace {

constexpr quint16 runningMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return EM_X86_64;
#elif defined(Q_PROCESSOR_ARM_64)
    return EM_AARCH64;
#elif defined(Q_PROCESSOR_RISCV_64)
    return EM_RISCV;
#elif defined(Q_PROCESSOR_POWER_64)
    return EM_PPC64;
#else
    return EM_NONE; // no 64-bit target we build for: nothing passes
#endif
}

} // namespace

QString executableRefusal(QByteArrayView bytes)
{
    const QString refusal = u"the update package is not a program for this machine"_s;
    Elf64_Ehdr header;
    if (bytes.size() < qsizetype(sizeof header))
        return refusal;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_ident[EI_VERSION] != EV_CURRENT)
        return refusal;
    const unsigned char order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ELFDATA2LSB : ELFDATA2MSB;
    if (header.e_ident[EI_DATA] != order)
        return refusal;
    // Read in the machine's own order, which the check above made the file's too.
    if (header.e_machine != runningMachine() || (header.e_type != ET_EXEC && header.e_type != ET_DYN))
        return refusal;
    return {};
}

QString checkPackage(
    QByteArrayView package, const Signature &signature, const PublicKey &key, const std::optional<Release> &release)
{
    if (package.isEmpty())
        return u"the update package is empty"_s;
    if (const QString refusal = verify(package, signature, key); !refusal.isEmpty())
        return refusal;
    // Only a verified comment counts: `verify` has checked its global signature.
    if (release && signature.trustedComment != releaseComment(*release))
        return u"the signature is for another release (\"%1\", expected \"%2\")"_s.arg(
            QString::fromUtf8(signature.trustedComment), QString::fromUtf8(releaseComment(*release)));
    return executableRefusal(package);
}

} // namespace vell::update
