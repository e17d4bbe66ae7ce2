// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/update/minisign.h"

#include <QList>

#include <sodium.h>

namespace vell::update {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxFileText = 4096;
constexpr QByteArrayView UntrustedPrefix = "untrusted comment: ";
constexpr QByteArrayView TrustedPrefix = "trusted comment: ";

template<typename T> std::optional<T> fail(QString *error, QString text)
{
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

// Strict Base64 (standard alphabet, padding as written), or nullopt.
std::optional<QByteArray> fromBase64(QByteArrayView text, qsizetype maxBytes)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray out(maxBytes, Qt::Uninitialized);
    size_t length = 0;
    const char *end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()), text.data(),
            size_t(text.size()), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

QList<QByteArrayView> lines(QByteArrayView text)
{
    QList<QByteArrayView> out;
    while (!text.isEmpty()) {
        const qsizetype nl = text.indexOf('\n');
        QByteArrayView line = nl < 0 ? text : text.first(nl);
        if (line.endsWith('\r'))
            line.chop(1);
        out << line;
        text = nl < 0 ? QByteArrayView() : text.sliced(nl + 1);
    }
    return out;
}

// A one-line text that is no file of its own may be Base64 of one that begins with `prefix`.
QByteArray unwrapBase64File(QByteArrayView text)
{
    const QByteArrayView trimmed = text.trimmed();
    if (trimmed.contains('\n') || trimmed.startsWith(UntrustedPrefix))
        return text.toByteArray();
    if (const auto decoded = fromBase64(trimmed, MaxFileText); decoded && decoded->startsWith(UntrustedPrefix))
        return *decoded;
    return text.toByteArray();
}

bool ready()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QString keyIdText(const QByteArray &keyId)
{
    // minisign prints the id as a little-endian number.
    QByteArray reversed = keyId;
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

std::optional<PublicKey> parsePublicKey(QByteArrayView text, QString *error)
{
    if (text.size() > MaxFileText)
        return fail<PublicKey>(error, u"the public key is longer than a minisign key file"_s);
    const QByteArray file = unwrapBase64File(text);
    QList<QByteArrayView> rows = lines(file);
    while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
        rows.removeLast();
    if (rows.size() == 2 && rows[0].startsWith(UntrustedPrefix))
        rows.removeFirst();
    if (rows.size() != 1)
        return fail<PublicKey>(error, u"the public key is not a minisign public key"_s);
    const auto raw = fromBase64(rows[0].trimmed(), 64);
    if (!raw || raw->size() != 42)
        return fail<PublicKey>(error, u"the public key is not a minisign public key"_s);
    if (!raw->startsWith("Ed"))
        return fail<PublicKey>(error, u"the public key is not an Ed25519 key"_s);
    return PublicKey { raw->mid(2, 8), raw->mid(10, 32) };
}

std::optional<Signature> parseSignature(QByteArrayView text, QString *error)
{
    if (text.size() > MaxFileText)
        return fail<Signature>(error, u"the signature is longer than a minisign signature file"_s);
    const QByteArray file = unwrapBase64File(text);
    QList<QByteArrayView> rows = lines(file);
    while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
        rows.removeLast();
    if (rows.size() != 4 || !rows[0].startsWith(UntrustedPrefix))
        return fail<Signature>(error, u"the signature is not a minisign signature"_s);
    const auto raw = fromBase64(rows[1].trimmed(), 128);
    if (!raw || raw->size() != 74)
        return fail<Signature>(error, u"the signature is not a minisign signature"_s);
    Signature s;
    s.algorithm = raw->left(2);
    if (s.algorithm != "Ed" && s.algorithm != "ED")
        return fail<Signature>(error, u"the signature uses an unknown algorithm"_s);
    s.keyId = raw->mid(2, 8);
    s.signature = raw->mid(10, 64);
    if (!rows[2].startsWith(TrustedPrefix))
        return fail<Signature>(error, u"the signature has no trusted comment"_s);
    s.trustedComment = rows[2].sliced(TrustedPrefix.size()).toByteArray();
    const auto global = fromBase64(rows[3].trimmed(), 128);
    if (!global || global->size() != 64)
        return fail<Signature>(error, u"the signature's trusted comment is not signed"_s);
    s.globalSignature = *global;
    return s;
}

QString verify(QByteArrayView message, const Signature &signature, const PublicKey &key)
{
    if (!ready())
        return u"the signature cannot be checked: the crypto library did not start"_s;
    if (signature.keyId != key.keyId)
        return u"the signature was made with another key (key id %1, expected %2)"_s.arg(
            keyIdText(signature.keyId), keyIdText(key.keyId));
    const auto *pk = reinterpret_cast<const unsigned char *>(key.key.constData());
    const auto *sig = reinterpret_cast<const unsigned char *>(signature.signature.constData());
    int result = -1;
    if (signature.algorithm == "ED") {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(message.data()),
            quint64(message.size()), nullptr, 0);
        result = crypto_sign_verify_detached(sig, hash, sizeof hash, pk);
    } else if (signature.algorithm == "Ed") {
        result = crypto_sign_verify_detached(
            sig, reinterpret_cast<const unsigned char *>(message.data()), quint64(message.size()), pk);
    } else {
        return u"the signature uses an unknown algorithm"_s;
    }
    if (result != 0)
        return u"the signature does not match the package"_s;
    const QByteArray signedComment = signature.signature + signature.trustedComment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.globalSignature.constData()),
            reinterpret_cast<const unsigned char *>(signedComment.constData()), quint64(signedComment.size()), pk)
        != 0)
        return u"the signature's trusted comment does not match"_s;
    return {};
}

QString verify(QByteArrayView message, QByteArrayView signatureText, QByteArrayView keyText)
{
    QString error;
    const auto key = parsePublicKey(keyText, &error);
    if (!key)
        return error;
    const auto signature = parseSignature(signatureText, &error);
    if (!signature)
        return error;
    return verify(message, *signature, *key);
}

} // namespace vell::update
