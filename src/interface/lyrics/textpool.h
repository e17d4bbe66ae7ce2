// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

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

} // namespace vell
