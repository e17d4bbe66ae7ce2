// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vell {

// A PKCE verifier and its S256 challenge, fresh for every browser sign-in.
struct PkcePair {
    QString verifier; // 32 random bytes, base64url without padding (43 characters)
    QString challenge; // SHA-256 of the verifier's ASCII text, base64url without padding

    static PkcePair make();
    static QString challengeFor(const QString &verifier);
};

// `bytes` bytes from the system's secure random source, base64url without padding.
QString randomBase64Url(int bytes);

} // namespace vell
