// SPDX-License-Identifier: GPL-3.0-or-later
// Finding items of a real window's scene by what tests know of them.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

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

// Shows the window at `size` and waits until its scene has that size too: until then items stand
// where the size before put them, and a click aimed at one can land outside the window.
inline bool showAtSize(QQuickWindow *window, QSize size)
{
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    return QTest::qWaitFor([&] { return window->size() == size && window->contentItem()->size() == QSizeF(size); });
}

} // namespace vell::test
