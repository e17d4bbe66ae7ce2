// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <limits>

namespace vell {

// Many short texts made at once (the lines of a parse, the segments of timed lines) share a few
// large blocks instead of one allocation each. Every text is an ordinary QString holding one
// reference to its block, null-terminated and copied on write like any shared string; a block
// lives as long as any text in it.
class TextPool
{
public:
    TextPool() = default;
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;
    ~TextPool() { release(); }

    QString make(const QChar *b, const QChar *e) { return make(b, e - b, nullptr); }
    QString make(QStringView text) { return make(text.data(), text.size(), nullptr); }

    // `tail`, when given, is appended after the n characters (the blank after a leading word).
    QString make(const QChar *b, qsizetype n, const QChar *tail)
    {
        const qsizetype size = n + (tail ? 1 : 0);
        if (size == 0)
            return QString();
        if (size + 1 > m_left)
            refill(size + 1);
        char16_t *const out = m_next;
        std::copy(b, b + n, reinterpret_cast<QChar *>(out));
        if (tail)
            out[n] = tail->unicode();
        out[size] = 0;
        m_next += size + 1;
        m_left -= size + 1;
        ++m_used; // one of the references taken in advance
        return QString(QStringPrivate(m_block, out, size));
    }

    // The text from b to e, which lies in a longer one ending at `limit`. Most such texts (the
    // words of a line) are at most eight units: where eight can be read from b, one 16-byte copy
    // into room with eight units to spare, instead of a library call per text.
    QString make(const QChar *b, const QChar *e, const QChar *limit)
    {
        const qsizetype size = e - b;
        if (size == 0)
            return QString();
        if (size + 9 > m_left)
            refill(size + 9);
        char16_t *const out = m_next;
#if defined(__SSE2__)
        if (size <= 8 && limit - b >= 8)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
        else
#endif
            std::copy(b, e, reinterpret_cast<QChar *>(out));
        out[size] = 0;
        m_next += size + 1;
        m_left -= size + 1;
        ++m_used;
        return QString(QStringPrivate(m_block, out, size));
    }

    // Room for a text of up to n code units, written in place and then made by `take`.
    QChar *room(qsizetype n)
    {
        if (n + 1 > m_left)
            refill(n + 1);
        return reinterpret_cast<QChar *>(m_next);
    }
    // The text from b to e, within the room given last.
    QString take(const QChar *b, const QChar *e)
    {
        const qsizetype size = e - b;
        if (size == 0)
            return QString();
        char16_t *const out = m_next + (b - reinterpret_cast<const QChar *>(m_next));
        out[size] = 0;
        const qsizetype used = (out + size + 1) - m_next;
        m_next += used;
        m_left -= used;
        ++m_used;
        return QString(QStringPrivate(m_block, out, size));
    }

private:
    static constexpr qsizetype blockSize = 4096; // code units

    void refill(qsizetype atLeast)
    {
        release();
        const auto [header, data] = QTypedArrayData<char16_t>::allocate(std::max(atLeast, blockSize));
        Q_CHECK_PTR(header);
        m_block = header;
        m_next = data;
        m_left = header->constAllocatedCapacity();
        // Every text takes at least two code units, so a block holds at most half its capacity
        // of texts. Their references are taken in one atomic step here and the unused ones given
        // back in one at release: a text never waits for a lock of its own.
        m_reserved = int(std::min<qsizetype>(m_left / 2, std::numeric_limits<int>::max() - 1));
        m_used = 0;
        m_block->ref_.fetchAndAddRelaxed(m_reserved);
    }

    void release()
    {
        if (!m_block)
            return;
        // The unused references and the pool's own; texts still alive keep the block.
        const int giveBack = m_reserved - m_used + 1;
        if (m_block->ref_.fetchAndSubOrdered(giveBack) == giveBack)
            QTypedArrayData<char16_t>::deallocate(m_block);
        m_block = nullptr;
    }

    QTypedArrayData<char16_t> *m_block = nullptr; // holds one reference of its own, plus m_reserved
    int m_reserved = 0; // references taken for texts not yet made
    int m_used = 0; // texts made from the block
    char16_t *m_next = nullptr;
    qsizetype m_left = 0;
};

// The texts of one parse as slices of a single copy of its input: no copy and no allocation per
// text. The parse fills the copy where texts will lie, as it reads them (`to`), so that
// the input is read from memory once. Each slice is an ordinary QString holding one reference
// to the copy, null-terminated in place by overwriting the character after it, so a slice may
// end only where no other slice lies.
class TextSlices
{
public:
    // `n` must not be 0.
    TextSlices(const QChar *text, qsizetype n)
    {
        const auto [header, data] = QTypedArrayData<char16_t>::allocate(n + 1);
        Q_CHECK_PTR(header);
        m_block = header;
        m_delta = quintptr(data) - quintptr(text);
        // Every slice owns at least one code unit, so a text holds at most its size of slices.
        // Their references are taken in one atomic step, the unused ones given back in another.
        m_reserved = int(std::min<qsizetype>(n, std::numeric_limits<int>::max() / 2));
        m_block->ref_.fetchAndAddRelaxed(m_reserved);
    }
    TextSlices(const TextSlices &) = delete;
    TextSlices &operator=(const TextSlices &) = delete;
    ~TextSlices()
    {
        // The unused references and the parse's own; slices still alive keep the copy.
        const int giveBack = m_reserved - m_used + 1;
        if (m_block->ref_.fetchAndSubOrdered(giveBack) == giveBack)
            QTypedArrayData<char16_t>::deallocate(m_block);
    }

    // Where the copy of the input at p lies.
    char16_t *to(const QChar *p) { return reinterpret_cast<char16_t *>(quintptr(p) + m_delta); }

    // Always inline: a QString returned from a call is written as two 8-byte halves and read
    // back by the caller as one 16-byte load, which waits for both stores (about a tenth of
    // the parse's samples went there).
    Q_ALWAYS_INLINE QString slice(const QChar *b, const QChar *e) { return make(to(b), e - b, false); }
    // The slice and one blank after it, written over the character at e.
    Q_ALWAYS_INLINE QString sliceWithBlank(const QChar *b, const QChar *e) { return make(to(b), e - b, true); }
    // The slice in ASCII lower case, changed in the copy.
    QString sliceLower(const QChar *b, const QChar *e)
    {
        for (char16_t *c = to(b); c != to(e); ++c)
            *c = *c >= u'A' && *c <= u'Z' ? char16_t(*c + 32) : *c;
        return slice(b, e);
    }

private:
    Q_ALWAYS_INLINE QString make(char16_t *out, qsizetype n, bool blank)
    {
        const qsizetype size = n + (blank ? 1 : 0);
        if (size == 0)
            return QString();
        if (blank)
            out[n] = u' ';
        out[size] = 0;
        if (m_used < m_reserved)
            ++m_used; // one of the references taken in advance
        else
            m_block->ref_.ref();
        return QString(QStringPrivate(m_block, out, size));
    }

    QTypedArrayData<char16_t> *m_block = nullptr; // holds one reference of its own, plus m_reserved
    quintptr m_delta = 0; // from the input to its copy, in bytes (one addition per position)
    int m_reserved = 0;
    int m_used = 0;
};

} // namespace vell
