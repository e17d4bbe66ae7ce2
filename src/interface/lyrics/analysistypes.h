// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

// Header-only parts of an analysis that timed lines carry once merged; the lyrics side includes
// them without linking the learning library.
namespace vell {

// One token of an analysed line. `s` and `e` are code-point offsets into the line's text; the
// optional texts are empty when absent.
struct Token {
    int s = 0;
    int e = 0;
    QString t; // as written
    QString k; // "w" word, "p" particle, "s" blank, "x" symbol or punctuation
    QString r {}; // reading, hiragana
    QString pos {};
    QString g {}; // meaning in the gloss language
    QString lm {}; // dictionary form, when inflected
    QString lr {}; // its reading
    bool operator==(const Token &) const = default;
};

// A phrase ("f") or grammar pattern ("g") over the tokens a..b, both included.
struct Span {
    QString k;
    int a = 0;
    int b = 0;
    QString label;
    QString g;
    QString n {}; // note, may be empty
    bool operator==(const Span &) const = default;
};

// A segment's token and the token's index in its line. Shared and immutable, so that the many
// segments without one carry a single null pointer; compared by value.
class TokenRef
{
public:
    TokenRef() = default;
    TokenRef(Token token, int index)
        : d(new Data { {}, std::move(token), index })
    { }

    explicit operator bool() const { return bool(d); }
    const Token &operator*() const { return d->tok; }
    const Token *operator->() const { return &d->tok; }
    const Token *get() const { return d ? &d->tok : nullptr; }
    // The token's index in the line; -1 without a token.
    int ti() const { return d ? d->ti : -1; }

    bool operator==(const TokenRef &other) const
    {
        if (d == other.d)
            return true;
        return d && other.d && d->ti == other.d->ti && d->tok == other.d->tok;
    }

private:
    struct Data : QSharedData {
        Token tok;
        int ti = -1;
    };
    QExplicitlySharedDataPointer<const Data> d;
};

} // namespace vell

Q_DECLARE_TYPEINFO(vell::Token, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vell::Span, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vell::TokenRef, Q_RELOCATABLE_TYPE);
