// SPDX-License-Identifier: GPL-3.0-or-later
// Readings placed over written words, and katakana turned into hiragana.
#include "cli/cli.h"
#include "interface/learn/ruby.h"

using namespace Qt::StringLiterals;

VELL_CLI_COMMAND("ruby", "ruby TEXT [READING] [--lemma LEMMA LEMMA-READING]")
{
    QStringList words;
    QString lemma;
    QString lemmaReading;
    bool lemmaGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--lemma"_s) {
            if (lemmaGiven || i + 2 >= args.size())
                return vell::cli::usage("ruby");
            lemmaGiven = true;
            lemma = args[i + 1];
            lemmaReading = args[i + 2];
            i += 2;
        } else {
            words.append(args[i]);
        }
    }
    if (words.isEmpty() || words.size() > 2)
        return vell::cli::usage("ruby");
    vell::Json out = vell::Json::array();
    for (const vell::RubyPart &part : vell::tokenRubyParts(words[0], words.value(1), lemma, lemmaReading)) {
        vell::Json j = vell::Json::object();
        j["text"] = vell::toStd(part.text);
        if (!part.ruby.isEmpty())
            j["ruby"] = vell::toStd(part.ruby);
        out.push_back(std::move(j));
    }
    vell::cli::printJson(out);
    return 0;
}

VELL_CLI_COMMAND("hiragana", "hiragana TEXT")
{
    if (args.size() != 1)
        return vell::cli::usage("hiragana");
    vell::cli::printLine(vell::toHiragana(args[0]));
    return 0;
}
