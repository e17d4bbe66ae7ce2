// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vell {

// The interface's persistent key-value store: text by key, synchronous, one SQLite file per user.
// Both windows share one instance. Failures never throw: a failed read is "absent", a failed
// write returns false and leaves every other entry as it was (each write is one transaction).
class KeyValueStore
{
public:
    // Opens (creating if needed) the database at `path`; an empty path means the user's data folder.
    explicit KeyValueStore(const QString &path = {});
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore &) = delete;
    KeyValueStore &operator=(const KeyValueStore &) = delete;

    bool isOpen() const;
    QString path() const { return m_path; }

    std::optional<QString> get(const QString &key) const;
    bool set(const QString &key, const QString &value);
    bool remove(const QString &key);

    // Where the store lives by default: <data folder>/com.orrinmabble.vell/store.sqlite3
    static QString defaultPath();

private:
    QString m_path;
    QString m_connection;
};

} // namespace vell
