// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/learn/analysis.h"

#include <limits>

namespace vell {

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

std::optional<Token> tokenFromJson(const Json &j)
{
    if (!j.is_object() || !isStringAt(j, "t") || !isStringAt(j, "k"))
        return std::nullopt;
    const auto s = integerAt(j, "s", 0, maxOffset);
    const auto e = integerAt(j, "e", 0, maxOffset);
    if (!s || !e || *e < *s)
        return std::nullopt;
    return Token { int(*s), int(*e), stringAt(j, "t"), stringAt(j, "k"), stringAt(j, "r"), stringAt(j, "pos"),
        stringAt(j, "g"), stringAt(j, "lm"), stringAt(j, "lr") };
}

std::optional<Span> spanFromJson(const Json &j, qsizetype tokenCount)
{
    if (!j.is_object() || !isStringAt(j, "k"))
        return std::nullopt;
    const auto a = integerAt(j, "a", 0, tokenCount - 1);
    const auto b = integerAt(j, "b", 0, tokenCount - 1);
    if (!a || !b || *b < *a)
        return std::nullopt;
    return Span { stringAt(j, "k"), int(*a), int(*b), stringAt(j, "label"), stringAt(j, "g"), stringAt(j, "n") };
}

std::optional<AnalysisLine> lineFromJson(const Json &j)
{
    if (!j.is_object() || !isStringAt(j, "text"))
        return std::nullopt;
    AnalysisLine line { stringAt(j, "text"), {}, {}, stringAt(j, "tr"), stringAt(j, "ro") };
    const auto tokens = j.find("tokens");
    if (tokens == j.end() || !tokens->is_array())
        return line;
    for (const Json &t : *tokens) {
        std::optional<Token> token = tokenFromJson(t);
        if (!token) {
            line.tokens.clear();
            return line; // spans count tokens, so they go too
        }
        line.tokens.append(std::move(*token));
    }
    const auto spans = j.find("spans");
    if (spans != j.end() && spans->is_array())
        for (const Json &s : *spans)
            if (std::optional<Span> span = spanFromJson(s, line.tokens.size()))
                line.spans.append(std::move(*span));
    return line;
}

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

std::optional<Analysis> Analysis::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto lines = value.find("lines");
    if (lines == value.end() || !lines->is_array())
        return std::nullopt;
    Analysis out;
    out.v = int(integerAt(value, "v", 0, maxOffset).value_or(1));
    out.lang = stringAt(value, "lang");
    out.gloss = stringAt(value, "gloss");
    for (const Json &l : *lines)
        if (std::optional<AnalysisLine> line = lineFromJson(l))
            out.lines.append(std::move(*line));
    return out;
}

} // namespace vell
