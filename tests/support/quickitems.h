// SPDX-License-Identifier: GPL-3.0-or-later
// Finding items of a real window's scene by what tests know of them.
#pragma once

#include <QQuickItem>
#include <QString>

#include <algorithm>
#include <functional>

namespace vell::test {

// The first item under `root` (depth first) with that object name, or null.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *at) -> QQuickItem * {
        if (at->objectName() == name)
            return at;
        for (QQuickItem *child : at->childItems())
            if (QQuickItem *found = walk(child))
                return found;
        return nullptr;
    };
    return walk(root);
}

// Every lyric line item under `root`, in the order of the item tree.
inline QList<QQuickItem *> lyricLineItems(QQuickItem *root)
{
    QList<QQuickItem *> lines;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (QString::fromLatin1(item->metaObject()->className()) == QLatin1String("vell::LyricLine"))
            lines << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(root);
    return lines;
}

} // namespace vell::test
