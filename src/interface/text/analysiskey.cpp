// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/text/analysiskey.h"

#include <QCryptographicHash>
#include <QSet>

namespace vell {

namespace {

constexpr qsizetype maxLineLength = 200; // UTF-16 code units
constexpr qsizetype maxLines = 150;

// Not the Unicode White_Space property: U+0085 is missing and U+FEFF is in.
bool isLineSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

void appendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype runStart = 0;
    auto flush = [&](qsizetype upTo) {
        if (upTo > runStart)
            out.append(text.mid(runStart, upTo - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        flush(i);
        runStart = i + 1;
        switch (c) {
        case u'"':
            out.append("\\\"");
            break;
        case u'\\':
            out.append("\\\\");
            break;
        case 0x08:
            out.append("\\b");
            break;
        case 0x09:
            out.append("\\t");
            break;
        case 0x0A:
            out.append("\\n");
            break;
        case 0x0C:
            out.append("\\f");
            break;
        case 0x0D:
            out.append("\\r");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    flush(text.size());
    out.append('"');
}

} // namespace

QString normalizeLine(QStringView line)
{
    const QString nfc = line.toString().normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(nfc.size());
    bool pendingSpace = false;
    for (QChar c : nfc) {
        if (isLineSpace(c.unicode())) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty())
            out.append(QChar(u' '));
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

QStringList prepareAnalysisLines(const QStringList &texts)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &text : texts) {
        QString line = normalizeLine(text);
        if (line.isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        if (line.size() > maxLineLength)
            continue;
        out.append(std::move(line));
        if (out.size() == maxLines)
            break;
    }
    return out;
}

QByteArray analysisKeyJson(QStringView lang, QStringView gloss, const QStringList &lines)
{
    QByteArray out;
    out.append("{\"v\":1,\"lang\":");
    appendJsonString(out, lang);
    out.append(",\"gloss\":");
    appendJsonString(out, gloss);
    out.append(",\"lines\":[");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendJsonString(out, lines[i]);
    }
    out.append("]}");
    return out;
}

QString analysisKey(QStringView lang, QStringView gloss, const QStringList &lines)
{
    const QByteArray digest = QCryptographicHash::hash(analysisKeyJson(lang, gloss, lines), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

} // namespace vell
