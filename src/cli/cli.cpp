// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <map>

namespace vell::cli {

using namespace Qt::StringLiterals;

struct Entry {
    const char *usage;
    Handler handler;
};

std::map<QString, Entry> &registry()
{
    static std::map<QString, Entry> commands;
    return commands;
}

Registrar::Registrar(const char *name, const char *usage, Handler handler)
{
    registry()[QString::fromUtf8(name)] = Entry { usage, handler };
}

int usage(const char *name)
{
    const auto it = registry().find(QString::fromUtf8(name));
    const QByteArray text = it == registry().end() ? QByteArray(name) : QByteArray(it->second.usage);
    std::fprintf(stderr, "usage: mabble-vell-cli %s\n", text.constData());
    return 2;
}

int fail(const QString &message, int code)
{
    const QByteArray bytes = message.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    return code;
}

void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printJson(const Json &value)
{
    const std::string text = dumpJson(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<QByteArray> readInput(const QString &fileOrDash, QString *error)
{
    QFile file;
    bool opened = false;
    if (fileOrDash.isEmpty() || fileOrDash == u"-")
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(fileOrDash);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        if (error)
            *error = u"cannot read %1: %2"_s.arg(fileOrDash, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

int runMain(int argc, char **argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    if (words.isEmpty() || words.first() == u"--help" || words.first() == u"help") {
        std::fprintf(words.isEmpty() ? stderr : stdout, "usage:\n");
        for (const auto &[name, entry] : registry())
            std::fprintf(words.isEmpty() ? stderr : stdout, "  mabble-vell-cli %s\n", entry.usage);
        return words.isEmpty() ? 2 : 0;
    }
    const QString name = words.takeFirst();
    const auto it = registry().find(name);
    if (it == registry().end())
        return fail(u"unknown subcommand: %1 (see mabble-vell-cli --help)"_s.arg(name), 2);
    return it->second.handler(words);
}

} // namespace vell::cli
