// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace vell {

namespace {

QString encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString randomBase64Url(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    // system() reads the kernel's random source; never the seeded global generator.
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return encode(random);
}

PkcePair PkcePair::make()
{
    PkcePair pair;
    pair.verifier = randomBase64Url(32);
    pair.challenge = challengeFor(pair.verifier);
    return pair;
}

QString PkcePair::challengeFor(const QString &verifier)
{
    return encode(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

} // namespace vell
