// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes from the update server: no crash, no sanitizer report, and what is accepted is sound.
#include "backend/update/manifest.h"
#include "backend/update/minisign.h"
#include "backend/update/package.h"
#include "backend/update/semver.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vell::update;

namespace {

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    Manifest m;
    if (parseManifest(bytes, QStringLiteral("linux-x86_64"), &m).isEmpty()) {
        require(packageUrlAllowed(m.url), "an accepted package address is https or loopback");
        require(parseSemVer(m.version).has_value(), "an accepted version parses");
        require(m.pubDate.isEmpty() || parseRfc3339(m.pubDate).has_value(), "an accepted date parses");
        require(!m.signature.isEmpty(), "an accepted entry has a signature");
    }
    if (const auto v = parseSemVer(text)) {
        require(compareSemVer(*v, *v) == 0, "a version equals itself");
        const auto w = parseSemVer(QStringLiteral("0.2.4"));
        require(compareSemVer(*v, *w) == -compareSemVer(*w, *v), "comparison is antisymmetric");
    }
    if (const auto d = parseRfc3339(text))
        require(d->isValid(), "an accepted date is valid");

    if (executableRefusal(bytes).isEmpty())
        require(bytes.startsWith("\x7f"
                                 "ELF")
                && bytes.size() >= 64,
            "only a whole ELF header passes as a program");

    const auto key = parsePublicKey(bytes);
    if (key)
        require(key->keyId.size() == 8 && key->key.size() == 32, "a key has its sizes");
    const auto signature = parseSignature(bytes);
    if (signature) {
        require(signature->signature.size() == 64 && signature->globalSignature.size() == 64, "signature sizes");
        // Never valid for a message it was not made for, with a key it was not made by.
        const PublicKey zero { signature->keyId, QByteArray(32, '\0') };
        require(!verify(QByteArrayView("x"), *signature, zero).isEmpty(), "no signature verifies by chance");
    }
    return 0;
}
