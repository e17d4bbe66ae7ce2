// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/session/deviceinfo.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>

namespace vell::backend {

using namespace Qt::StringLiterals;

Json DeviceInfo::toJson() const
{
    Json j = Json::object();
    j["name"] = toStd(name);
    j["platform"] = toStd(platform);
    return j;
}

QString fallbackDeviceName()
{
    return u"Mabble Vell"_s;
}

QString devicePlatform()
{
#if defined(Q_OS_MACOS)
    return u"macos"_s;
#elif defined(Q_OS_WIN)
    return u"windows"_s;
#else
    return u"linux"_s;
#endif
}

QString cutToUtf8Bytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        // A lone surrogate is written as U+FFFD: three bytes.
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
        end = i;
    }
    return text.left(end);
}

QString decodeUtf8Lossy(const QByteArray &bytes)
{
    // One U+FFFD per maximal ill-formed subpart, as the Unicode standard recommends: a truncated
    // sequence counts once, not once per byte (QString::fromUtf8 does the latter).
    QString out;
    out.reserve(bytes.size());
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            out += QChar(char16_t(b0));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            low = b0 == 0xE0 ? 0xA0 : 0x80;
            high = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            low = b0 == 0xF0 ? 0x90 : 0x80;
            high = b0 == 0xF4 ? 0x8F : 0xBF;
        }
        if (length == 0) {
            out += QChar::ReplacementCharacter;
            ++i;
            continue;
        }
        char32_t c = b0 & (0xFF >> (length + 1));
        qsizetype j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (j >= n || s[j] < lo || s[j] > hi) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        if (ok) {
            out += QString::fromUcs4(&c, 1);
        } else {
            out += QChar::ReplacementCharacter;
        }
        i = j;
    }
    return out;
}

QString deviceNameFrom(const QByteArray &raw)
{
    const QString name = decodeUtf8Lossy(raw).trimmed();
    if (name.isEmpty())
        return fallbackDeviceName();
    return cutToUtf8Bytes(name, deviceNameMaxBytes);
}

QByteArray programOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return {};
    // The name program answers at once; a hung one is not waited on for ever.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
    }
    return process.readAllStandardOutput();
}

QString deviceNameFromProgram(const QString &program, const QStringList &arguments)
{
    // A program that cannot start prints nothing, which also gives the fallback.
    return deviceNameFrom(programOutput(program, arguments));
}

QByteArray prettyHostnameFrom(const QByteArray &machineInfo)
{
    // Shell-style assignments, one a line; the value may be quoted.
    for (const QByteArray &rawLine : machineInfo.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("PRETTY_HOSTNAME="))
            continue;
        QByteArray value = line.mid(int(sizeof("PRETTY_HOSTNAME=")) - 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            value = value.mid(1, value.size() - 2);
            if (quote == '"') {
                QByteArray unescaped;
                for (qsizetype i = 0; i < value.size(); ++i) {
                    if (value[i] == '\\' && i + 1 < value.size())
                        ++i;
                    unescaped += value[i];
                }
                value = unescaped;
            }
        }
        return value;
    }
    return {};
}

QString readDeviceName(const DeviceNameSource &source)
{
#ifdef Q_OS_MACOS
    return deviceNameFromProgram(source.program, source.arguments);
#else
    QFile file(source.machineInfoPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray pretty = prettyHostnameFrom(file.readAll());
        if (!pretty.trimmed().isEmpty())
            return deviceNameFrom(pretty);
    }
    return deviceNameFrom(QSysInfo::machineHostName().toUtf8());
#endif
}

DeviceInfo readDeviceInfo(const DeviceNameSource &source)
{
    return DeviceInfo { readDeviceName(source), devicePlatform() };
}

} // namespace vell::backend
