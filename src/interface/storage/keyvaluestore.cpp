// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/storage/keyvaluestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

using namespace Qt::StringLiterals;

QString KeyValueStore::defaultPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + u"/com.orrinmabble.vell/store.sqlite3"_s;
}

namespace {

// The store holds the user's session and settings: no other user may read it. Applied to files
// that exist, so a store made before under a looser mode is tightened too.
void keepPrivate(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st {
    };
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 0700);
}

void keepStorePrivate(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm", "-journal" })
        keepPrivate(path + QLatin1String(suffix));
}

} // namespace

KeyValueStore::KeyValueStore(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
    , m_connection(u"vell-kv-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(folderName.constData(), 0700);
    } else if (m_path == defaultPath()) {
        // Our own data folder, perhaps made by an older version with the default mode.
        struct stat st {
        };
        if (::stat(folderName.constData(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::chmod(folderName.constData(), 0700);
    }
    // Created here rather than by SQLite, which would follow the umask; its -wal and -shm files
    // take the mode of the database file.
    const QByteArray file = QFile::encodeName(m_path);
    if (const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0)
        ::close(fd);
    keepStorePrivate(m_path);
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
    keepStorePrivate(m_path);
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
