// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lrcdecode.h"

#include <QStringDecoder>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <memory>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// Below this the detector is guessing: its multi-byte recognisers say 10 for "not this", and the
// single-byte ones score short Latin texts from about 40 up.
constexpr int minConfidence = 20;

std::optional<QString> decodeStrict(QStringDecoder decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A decoding that yields control characters other than the usual line and tab controls read
// binary data, or read text with the wrong encoding.
bool plausibleText(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v') || u == 0x7F
            || u == 0xFFFD;
    });
}

// UTF-16 without a mark: text with any ASCII in it (every time tag) has a zero in the high byte
// of most code units, and next to none in the low byte.
std::optional<QStringDecoder::Encoding> utf16ByZeros(QByteArrayView bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 1 << 16);
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        even += bytes[i] == 0;
        odd += bytes[i + 1] == 0;
    }
    const qsizetype units = n / 2;
    if (odd * 4 >= units && even * 16 <= odd)
        return QStringDecoder::Utf16LE;
    if (even * 4 >= units && odd * 16 <= even)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

struct DetectorCloser {
    void operator()(UCharsetDetector *d) const { ucsdet_close(d); }
};

std::optional<DecodedLrc> detectLegacy(QByteArrayView bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return std::nullopt;
    // The detector reads at most int32 bytes; imports are far smaller.
    const auto length = int32_t(std::min<qsizetype>(bytes.size(), 1 << 30));
    ucsdet_setText(detector.get(), bytes.data(), length, &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches)
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode s = U_ZERO_ERROR;
        const int32_t confidence = ucsdet_getConfidence(matches[i], &s);
        const char *name = ucsdet_getName(matches[i], &s);
        if (U_FAILURE(s) || !name)
            continue;
        if (confidence < minConfidence)
            break; // sorted by confidence
        const QByteArray encoding(name);
        // Unicode forms were settled above; EBCDIC has no ASCII brackets, so it is never LRC.
        if (encoding.startsWith("UTF-") || encoding.startsWith("IBM4"))
            continue;
        // ISO-8859-1 is reported for text without bytes 0x80..0x9F; the files are windows-1252.
        const QByteArray used = encoding == "ISO-8859-1" ? QByteArray("windows-1252") : encoding;
        std::optional<QString> text
            = decodeStrict(QStringDecoder(used.constData(), QStringDecoder::Flag::Stateless), bytes);
        if (text && plausibleText(*text))
            return DecodedLrc { std::move(*text), QString::fromLatin1(used) };
    }
    return std::nullopt;
}

} // namespace

std::optional<DecodedLrc> decodeLrcBytes(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodedLrc { QString::fromUtf8(bytes.sliced(3)), u"UTF-8"_s };
    // A UTF-32 LE mark begins like the UTF-16 LE one; such files are not lyrics files.
    if (bytes.startsWith("\xFF\xFE") && !bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return DecodedLrc { QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.sliced(2)), u"UTF-16LE"_s };
    if (bytes.startsWith("\xFE\xFF"))
        return DecodedLrc { QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.sliced(2)), u"UTF-16BE"_s };
    if (std::optional<QString> text = decodeStrict(QStringDecoder(QStringDecoder::Utf8), bytes))
        return DecodedLrc { std::move(*text), u"UTF-8"_s };
    if (const auto utf16 = utf16ByZeros(bytes)) {
        std::optional<QString> text = decodeStrict(QStringDecoder(*utf16, QStringDecoder::Flag::Stateless), bytes);
        if (text && plausibleText(*text))
            return DecodedLrc { std::move(*text), *utf16 == QStringDecoder::Utf16LE ? u"UTF-16LE"_s : u"UTF-16BE"_s };
    }
    return detectLegacy(bytes);
}

} // namespace vell
