// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/notices.h"

namespace vell {

using namespace Qt::StringLiterals;

NoticeStore::NoticeStore(QObject *parent)
    : QObject(parent)
{
    m_hide.setSingleShot(true);
    m_hide.setInterval(DurationMs);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        State next = m_state;
        next.msg = QString();
        replace(next);
    });
}

void NoticeStore::show(const QString &text, const QString &kind)
{
    State next = m_state;
    next.msg = text.isNull() ? u""_s : text;
    next.kind = kind == u"error" ? u"error"_s : u"success"_s;
    next.seq += 1;
    replace(next);
    // Restarting cancels the hide of an earlier notice, so the last one gets its full time.
    m_hide.start();
}

void NoticeStore::replace(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace vell
