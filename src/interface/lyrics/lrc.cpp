// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/lyrics/lrc.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace vell {

using namespace Qt::StringLiterals;

namespace {

// Hand-written scanning over UTF-16: the parser runs over whole lyric files on the GUI thread.

inline bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

inline bool isMetaNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'#';
}

// Reads up to `maxDigits` ASCII digits; fails on none or on one more than allowed.
inline bool readDigits(const QChar *&p, const QChar *end, int maxDigits, int *value, int *count)
{
    int v = 0;
    int n = 0;
    while (p != end && isAsciiDigit(*p)) {
        if (++n > maxDigits)
            return false;
        v = v * 10 + (p->unicode() - u'0');
        ++p;
    }
    *value = v;
    *count = n;
    return n > 0;
}

// `open` mm ":" ss [("." | ":") fff] `close`, with 1-3, 1-2 and 1-3 digits. On success returns
// the position after `close` and the time in seconds; otherwise nullptr.
//
//   [ --digits{1,3}--> : --digits{1,2}--+--------------------------+--> ]
//                                       +--> . or : --digits{1,3}--+
const QChar *readTimeTag(const QChar *p, const QChar *end, char16_t open, char16_t close, double *seconds)
{
    if (p == end || p->unicode() != open)
        return nullptr;
    ++p;
    int minutes = 0, secs = 0, fraction = 0, n = 0;
    if (!readDigits(p, end, 3, &minutes, &n) || p == end || p->unicode() != u':')
        return nullptr;
    ++p;
    if (!readDigits(p, end, 2, &secs, &n) || p == end)
        return nullptr;
    int fractionDigits = 0;
    if (p->unicode() == u'.' || p->unicode() == u':') {
        ++p;
        if (!readDigits(p, end, 3, &fraction, &fractionDigits))
            return nullptr;
        if (p == end)
            return nullptr;
    }
    if (p->unicode() != close)
        return nullptr;
    // Whole milliseconds divided once: the result is the double nearest the written decimal.
    static constexpr int toMillis[] = { 1000, 100, 10, 1 };
    const qint64 millis = (qint64(minutes) * 60 + secs) * 1000 + qint64(fraction) * toMillis[fractionDigits];
    *seconds = double(millis) / 1000.0;
    return p + 1;
}

inline const QChar *skipSpaceForward(const QChar *p, const QChar *end)
{
    while (p != end && p->isSpace())
        ++p;
    return p;
}

inline const QChar *skipSpaceBackward(const QChar *begin, const QChar *e)
{
    while (e != begin && e[-1].isSpace())
        --e;
    return e;
}

inline const QChar *findChar(const QChar *p, const QChar *end, char16_t c)
{
    const qsizetype i = QStringView(p, end).indexOf(QChar(c));
    return i < 0 ? end : p + i;
}

inline QString makeString(const QChar *b, const QChar *e)
{
    return QString(b, e - b);
}

// A whole trimmed line "[" name ":" value "]" with a name of letters or "#".
bool readMetaTag(const QChar *p, const QChar *end, QString *name, QString *value)
{
    if (end - p < 3 || p->unicode() != u'[' || end[-1].unicode() != u']')
        return false;
    const QChar *q = p + 1;
    while (q != end && isMetaNameChar(*q))
        ++q;
    if (q == p + 1 || q == end || q->unicode() != u':' || q >= end - 1)
        return false;
    *name = makeString(p + 1, q).toLower();
    const QChar *vb = skipSpaceForward(q + 1, end - 1);
    const QChar *ve = skipSpaceBackward(vb, end - 1);
    *value = makeString(vb, ve);
    return true;
}

inline const QChar *lineBegin(QStringView text)
{
    const QChar *p = text.data();
    // One byte-order mark at the very start is not text.
    if (!text.isEmpty() && p->unicode() == 0xFEFF)
        ++p;
    return p;
}

struct WordTag {
    const QChar *begin; // "<"
    const QChar *end; // after ">"
    double t;
};

// Splits a body that has word tags into words; returns the line text.
QString splitWords(const QChar *body, const QChar *bodyEnd, double lineTime, const QVarLengthArray<WordTag, 16> &tags,
    QList<LrcWord> &words, std::optional<double> &wordsEnd)
{
    const QChar *pb = skipSpaceForward(body, tags.front().begin);
    const QChar *pe = skipSpaceBackward(pb, tags.front().begin);
    if (pb != pe)
        words.append({ lineTime, makeString(pb, pe) + QChar(u' ') });
    for (qsizetype k = 0; k < tags.size(); ++k) {
        const QChar *tb = tags[k].end;
        const QChar *te = k + 1 < tags.size() ? tags[k + 1].begin : bodyEnd;
        if (skipSpaceForward(tb, te) == te) {
            if (k + 1 == tags.size())
                wordsEnd = tags[k].t;
            continue;
        }
        words.append({ tags[k].t, makeString(tb, te) });
    }
    if (words.isEmpty())
        return {};
    QString &last = words.last().text;
    last.truncate(skipSpaceBackward(last.constData(), last.constData() + last.size()) - last.constData());
    if (words.size() == 1)
        return last.trimmed();
    qsizetype size = 0;
    for (const LrcWord &w : std::as_const(words))
        size += w.text.size();
    QString text;
    text.reserve(size);
    for (const LrcWord &w : std::as_const(words))
        text.append(w.text);
    return text.trimmed();
}

} // namespace

ParsedLrc parseLrc(QStringView input)
{
    ParsedLrc out;
    const QChar *p = lineBegin(input);
    const QChar *const end = input.data() + input.size();
    out.lines.reserve(QStringView(p, end).count(QChar(u'\n')) + 1);

    QVarLengthArray<double, 8> times;
    QVarLengthArray<WordTag, 16> tags;
    while (p != end) {
        const QChar *lineEnd = findChar(p, end, u'\n');
        const QChar *const next = lineEnd == end ? end : lineEnd + 1;
        // The carriage return of a CRLF break is white space, so trimming drops it too.
        const QChar *b = skipSpaceForward(p, lineEnd);
        const QChar *e = skipSpaceBackward(b, lineEnd);
        p = next;
        if (b == e)
            continue;

        QString name, value;
        if (b->unicode() == u'[' && readMetaTag(b, e, &name, &value)) {
            out.meta.insert(name, value);
            continue;
        }

        times.clear();
        double t = 0;
        while (const QChar *after = readTimeTag(b, e, u'[', u']', &t)) {
            times.append(t);
            b = after;
        }
        if (times.isEmpty())
            continue;

        tags.clear();
        for (const QChar *q = findChar(b, e, u'<'); q != e; q = findChar(q + 1, e, u'<')) {
            if (const QChar *after = readTimeTag(q, e, u'<', u'>', &t)) {
                tags.append({ q, after, t });
                q = after - 1;
            }
        }

        const double first = times.front();
        LrcLine line;
        line.t = first;
        if (tags.isEmpty()) {
            const QChar *tb = skipSpaceForward(b, e);
            line.text = makeString(tb, e);
        } else {
            QList<LrcWord> words;
            line.text = splitWords(b, e, first, tags, words, line.wordsEnd);
            line.words = std::move(words);
        }
        if (times.size() == 1) {
            out.lines.append(std::move(line));
            continue;
        }
        // Stacked line tags: the same line again at each time, its words keeping their spacing.
        for (double at : times) {
            LrcLine copy = line;
            const double shift = at - first;
            copy.t = at;
            if (copy.words && shift != 0) {
                for (LrcWord &w : *copy.words)
                    w.t += shift;
            }
            if (copy.wordsEnd)
                *copy.wordsEnd += shift;
            out.lines.append(std::move(copy));
        }
    }

    // A positive offset makes the lyrics come earlier.
    bool ok = false;
    const double offsetMs = out.meta.value(u"offset"_s).toDouble(&ok);
    if (ok && std::isfinite(offsetMs) && offsetMs != 0) {
        const double shift = offsetMs / 1000.0;
        for (LrcLine &line : out.lines) {
            line.t -= shift;
            if (line.words) {
                for (LrcWord &w : *line.words)
                    w.t -= shift;
            }
            if (line.wordsEnd)
                *line.wordsEnd -= shift;
        }
    }

    auto byTime = [](const LrcLine &a, const LrcLine &b) { return a.t < b.t; };
    if (!std::is_sorted(out.lines.cbegin(), out.lines.cend(), byTime))
        std::stable_sort(out.lines.begin(), out.lines.end(), byTime);
    return out;
}

ParsedLrc parseLrcUtf8(QByteArrayView bytes)
{
    return parseLrc(QString::fromUtf8(bytes));
}

bool looksLikeLrc(QStringView text)
{
    const QChar *p = lineBegin(text);
    const QChar *const end = text.data() + text.size();
    double t = 0;
    while (p != end) {
        const QChar *lineEnd = findChar(p, end, u'\n');
        if (readTimeTag(skipSpaceForward(p, lineEnd), lineEnd, u'[', u']', &t))
            return true;
        p = lineEnd == end ? end : lineEnd + 1;
    }
    return false;
}

QStringList splitLrcLines(QStringView text)
{
    QStringList out;
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    for (;;) {
        const QChar *lineEnd = findChar(p, end, u'\n');
        const QChar *e = lineEnd != end && lineEnd != p && lineEnd[-1].unicode() == u'\r' ? lineEnd - 1 : lineEnd;
        out.append(makeString(p, e));
        if (lineEnd == end)
            break;
        p = lineEnd + 1;
    }
    return out;
}

Json LrcWord::toJson() const
{
    Json j = Json::object();
    j["t"] = t;
    j["text"] = toStd(text);
    return j;
}

Json LrcLine::toJson() const
{
    Json j = Json::object();
    j["t"] = t;
    j["text"] = toStd(text);
    if (words) {
        Json list = Json::array();
        for (const LrcWord &w : *words)
            list.push_back(w.toJson());
        j["words"] = std::move(list);
    }
    if (wordsEnd)
        j["wordsEnd"] = *wordsEnd;
    return j;
}

Json ParsedLrc::metaJson() const
{
    Json j = Json::object();
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        j[toStd(it.key())] = toStd(it.value());
    return j;
}

} // namespace vell
