// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/storage/keyvaluestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace vell {

using namespace Qt::StringLiterals;

QString KeyValueStore::defaultPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + u"/com.orrinmabble.vell/store.sqlite3"_s;
}

KeyValueStore::KeyValueStore(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
    , m_connection(u"vell-kv-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    db.setDatabaseName(m_path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=3000"_s);
    if (!db.open())
        return;
    QSqlQuery q(db);
    // WAL: a committed write is in the log file before set() returns, so it survives a killed process.
    q.exec(u"PRAGMA journal_mode=WAL"_s);
    q.exec(u"PRAGMA synchronous=NORMAL"_s);
    q.exec(u"CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT NOT NULL) WITHOUT ROWID"_s);
}

KeyValueStore::~KeyValueStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool KeyValueStore::isOpen() const
{
    return QSqlDatabase::database(m_connection, false).isOpen();
}

std::optional<QString> KeyValueStore::get(const QString &key) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(u"SELECT v FROM kv WHERE k = ?"_s);
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool KeyValueStore::set(const QString &key, const QString &value)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO kv (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v"_s);
    q.addBindValue(key);
    // A null QString would bind as SQL NULL; an empty text is still a value.
    q.addBindValue(value.isNull() ? u""_s : value);
    return q.exec();
}

bool KeyValueStore::remove(const QString &key)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(u"DELETE FROM kv WHERE k = ?"_s);
    q.addBindValue(key);
    return q.exec();
}

} // namespace vell
