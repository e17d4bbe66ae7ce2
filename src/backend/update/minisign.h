// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vell::update {

// A minisign Ed25519 public key.
struct PublicKey {
    QByteArray keyId; // 8 bytes, as stored
    QByteArray key; // 32 bytes
};

// A minisign signature file: "Ed" signs the message itself (legacy), "ED" its BLAKE2b-512 hash.
struct Signature {
    QByteArray algorithm; // "Ed" or "ED"
    QByteArray keyId; // 8 bytes
    QByteArray signature; // 64 bytes
    QByteArray trustedComment; // the text after "trusted comment: "
    QByteArray globalSignature; // 64 bytes over signature + trusted comment
};

// The key id as minisign prints it (16 upper-case hex digits).
QString keyIdText(const QByteArray &keyId);

// The public-key file as minisign writes it (an untrusted comment line, then the key line), its
// key line alone, or Base64 of the whole file (as the deployment holds it).
std::optional<PublicKey> parsePublicKey(QByteArrayView text, QString *error = nullptr);
// The signature file as minisign writes it (four lines), or Base64 of the whole file.
std::optional<Signature> parseSignature(QByteArrayView text, QString *error = nullptr);

// Checks `message` against the signature and the key: same key id, the signature over the
// message, the global signature over the trusted comment. Returns the refusal text, empty when
// everything verifies.
QString verify(QByteArrayView message, const Signature &signature, const PublicKey &key);
// The same from the texts of the signature and key files.
QString verify(QByteArrayView message, QByteArrayView signatureText, QByteArrayView keyText);

} // namespace vell::update
