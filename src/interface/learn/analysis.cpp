// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/analysis.h"

#include <limits>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 maxOffset = std::numeric_limits<int>::max();

void putOptional(Json &j, const char *key, const QString &text)
{
    if (!text.isEmpty())
        j[key] = toStd(text);
}

bool isStringAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// Reads one record, counting what it has read against the bounds; the first bound exceeded
// stops it with its reason.
class Reader
{
public:
    QString refusal;

    std::optional<Analysis> analysis(const Json &value)
    {
        if (!value.is_object())
            return std::nullopt;
        const auto lines = value.find("lines");
        if (lines == value.end() || !lines->is_array())
            return std::nullopt;
        if (qsizetype(lines->size()) > Analysis::maxLines)
            return refuse(u"%1 lines, more than %2"_s.arg(lines->size()).arg(Analysis::maxLines));
        Analysis out;
        out.v = int(integerAt(value, "v", 0, maxOffset).value_or(1));
        out.lang = text(value, "lang");
        out.gloss = text(value, "gloss");
        for (const Json &l : *lines) {
            std::optional<AnalysisLine> line = this->line(l);
            if (!refusal.isEmpty())
                return std::nullopt;
            if (line)
                out.lines.append(std::move(*line));
        }
        if (!refusal.isEmpty())
            return std::nullopt;
        return out;
    }

private:
    std::nullopt_t refuse(const QString &why)
    {
        if (refusal.isEmpty())
            refusal = why;
        return std::nullopt;
    }

    // A text member, empty when absent; a longer one than `limit` refuses the record. The bytes
    // are measured first, so that an enormous text is never converted.
    QString text(const Json &object, const char *key, qsizetype limit = Analysis::maxFieldLength)
    {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return {};
        const std::string &bytes = it->get_ref<const std::string &>();
        // UTF-8 takes at least one byte and at most three per UTF-16 unit.
        if (qsizetype(bytes.size()) > 3 * limit) {
            refuse(u"a text \"%1\" of %2 bytes"_s.arg(QLatin1StringView(key)).arg(bytes.size()));
            return {};
        }
        QString out = fromStd(bytes);
        if (out.size() > limit) {
            refuse(u"a text \"%1\" of %2 units, more than %3"_s.arg(QLatin1StringView(key)).arg(out.size()).arg(limit));
            return {};
        }
        m_total += out.size();
        if (m_total > Analysis::maxTotalLength)
            refuse(u"texts of more than %1 units in all"_s.arg(Analysis::maxTotalLength));
        return out;
    }

    // Nothing for a malformed token (the line loses its tokens); a token outside the text, or
    // before the end of the one before it, refuses the record.
    std::optional<Token> token(const Json &j, qsizetype lineLength, int previousEnd)
    {
        if (!j.is_object() || !isStringAt(j, "t") || !isStringAt(j, "k"))
            return std::nullopt;
        const auto s = integerAt(j, "s", 0, maxOffset);
        const auto e = integerAt(j, "e", 0, maxOffset);
        if (!s || !e || *e < *s)
            return std::nullopt;
        if (*e > lineLength)
            return refuse(u"a token ending at %1, after the line's %2 units"_s.arg(*e).arg(lineLength));
        if (*s < previousEnd)
            return refuse(u"a token starting at %1, before the previous one ends at %2"_s.arg(*s).arg(previousEnd));
        Token out { int(*s), int(*e), text(j, "t"), text(j, "k"), text(j, "r"), text(j, "pos"), text(j, "g"),
            text(j, "lm"), text(j, "lr") };
        if (!refusal.isEmpty())
            return std::nullopt;
        return out;
    }

    std::optional<Span> span(const Json &j, qsizetype tokenCount)
    {
        if (!j.is_object() || !isStringAt(j, "k"))
            return std::nullopt;
        const auto a = integerAt(j, "a", 0, tokenCount - 1);
        const auto b = integerAt(j, "b", 0, tokenCount - 1);
        if (!a || !b || *b < *a)
            return std::nullopt;
        Span out { text(j, "k"), int(*a), int(*b), text(j, "label"), text(j, "g"), text(j, "n") };
        if (!refusal.isEmpty())
            return std::nullopt;
        return out;
    }

    std::optional<AnalysisLine> line(const Json &j)
    {
        if (!j.is_object() || !isStringAt(j, "text"))
            return std::nullopt;
        AnalysisLine line { text(j, "text", Analysis::maxLineLength), {}, {}, text(j, "tr"), text(j, "ro") };
        if (!refusal.isEmpty())
            return std::nullopt;
        const auto tokens = j.find("tokens");
        if (tokens == j.end() || !tokens->is_array())
            return line;
        if (qsizetype(tokens->size()) > line.text.size())
            return refuse(u"%1 tokens on a line of %2 units"_s.arg(tokens->size()).arg(line.text.size()));
        line.tokens.reserve(qsizetype(tokens->size()));
        for (const Json &t : *tokens) {
            std::optional<Token> token
                = this->token(t, line.text.size(), line.tokens.isEmpty() ? 0 : line.tokens.back().e);
            if (!refusal.isEmpty())
                return std::nullopt;
            if (!token) {
                line.tokens.clear();
                return line; // spans count tokens, so they go too
            }
            line.tokens.append(std::move(*token));
        }
        const auto spans = j.find("spans");
        if (line.tokens.isEmpty() || spans == j.end() || !spans->is_array())
            return line; // spans count tokens: none are left
        const qsizetype maxSpans = Analysis::maxSpansPerToken * line.tokens.size();
        if (qsizetype(spans->size()) > maxSpans)
            return refuse(u"%1 spans on a line of %2 tokens"_s.arg(spans->size()).arg(line.tokens.size()));
        for (const Json &s : *spans) {
            std::optional<Span> span = this->span(s, line.tokens.size());
            if (!refusal.isEmpty())
                return std::nullopt;
            if (span)
                line.spans.append(std::move(*span));
        }
        return line;
    }

    qsizetype m_total = 0;
};

} // namespace

Json Analysis::toJson() const
{
    Json j = Json::object();
    j["v"] = v;
    j["lang"] = toStd(lang);
    j["gloss"] = toStd(gloss);
    Json list = Json::array();
    for (const AnalysisLine &line : lines) {
        Json l = Json::object();
        l["text"] = toStd(line.text);
        Json tokens = Json::array();
        for (const Token &t : line.tokens) {
            Json tj = Json::object();
            tj["s"] = t.s;
            tj["e"] = t.e;
            tj["t"] = toStd(t.t);
            tj["k"] = toStd(t.k);
            putOptional(tj, "r", t.r);
            putOptional(tj, "pos", t.pos);
            putOptional(tj, "g", t.g);
            putOptional(tj, "lm", t.lm);
            putOptional(tj, "lr", t.lr);
            tokens.push_back(std::move(tj));
        }
        l["tokens"] = std::move(tokens);
        Json spans = Json::array();
        for (const Span &s : line.spans) {
            Json sj = Json::object();
            sj["k"] = toStd(s.k);
            sj["a"] = s.a;
            sj["b"] = s.b;
            sj["label"] = toStd(s.label);
            sj["g"] = toStd(s.g);
            putOptional(sj, "n", s.n);
            spans.push_back(std::move(sj));
        }
        l["spans"] = std::move(spans);
        putOptional(l, "tr", line.tr);
        putOptional(l, "ro", line.ro);
        list.push_back(std::move(l));
    }
    j["lines"] = std::move(list);
    return j;
}

std::optional<Analysis> Analysis::fromJson(const Json &value, QString *refusal)
{
    Reader reader;
    std::optional<Analysis> out = reader.analysis(value);
    if (refusal)
        *refusal = reader.refusal;
    return out;
}

} // namespace vell
