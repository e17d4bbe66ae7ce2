// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/storage/keyvaluestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class TestKeyValueStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void survivesKill();
    void corruptFileReadsEmpty();
    void sharedBetweenInstances();
    void privateToTheUser_data();
    void privateToTheUser();

private:
    QTemporaryDir m_dir;
};

void TestKeyValueStore::roundTrip()
{
    vell::KeyValueStore store(m_dir.filePath(u"a.sqlite3"_s));
    QVERIFY(store.isOpen());
    QCOMPARE(store.get(u"vell.settings"_s), std::nullopt);
    QVERIFY(store.set(u"vell.settings"_s, u"{\"state\":{}}"_s));
    QVERIFY(store.set(u"vell.lyrics.v1"_s, u"歌詞 ♪ 'quoted' \"; DROP TABLE kv; --"_s));
    QCOMPARE(store.get(u"vell.settings"_s), u"{\"state\":{}}"_s);
    QCOMPARE(store.get(u"vell.lyrics.v1"_s), u"歌詞 ♪ 'quoted' \"; DROP TABLE kv; --"_s);
    QVERIFY(store.set(u"vell.settings"_s, QString()));
    QCOMPARE(store.get(u"vell.settings"_s), QString());
    QVERIFY(store.remove(u"vell.settings"_s));
    QCOMPARE(store.get(u"vell.settings"_s), std::nullopt);
    QCOMPARE(store.get(u"vell.lyrics.v1"_s).has_value(), true);
}

// A write that has returned is on disk even when the process dies at once.
void TestKeyValueStore::survivesKill()
{
    const QString path = m_dir.filePath(u"kill.sqlite3"_s);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { u"--child-write"_s, path });
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(10000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("written"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    vell::KeyValueStore store(path);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(store.get(u"k%1"_s.arg(i)), u"value %1"_s.arg(i));
}

void TestKeyValueStore::corruptFileReadsEmpty()
{
    const QString path = m_dir.filePath(u"corrupt.sqlite3"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    vell::KeyValueStore store(path);
    QCOMPARE(store.get(u"vell.settings"_s), std::nullopt);
    QCOMPARE(store.set(u"vell.settings"_s, u"x"_s), false);
}

void TestKeyValueStore::sharedBetweenInstances()
{
    const QString path = m_dir.filePath(u"shared.sqlite3"_s);
    vell::KeyValueStore a(path);
    vell::KeyValueStore b(path);
    QVERIFY(a.set(u"vell.overlay"_s, u"1"_s));
    QCOMPARE(b.get(u"vell.overlay"_s), u"1"_s);
}

void TestKeyValueStore::privateToTheUser_data()
{
    QTest::addColumn<bool>("defaultFolder"); // the user's data folder rather than a given path
    QTest::addColumn<bool>("existing"); // made before, under a loose mode
    QTest::newRow("new store, given path") << false << false;
    QTest::newRow("existing store, given path") << false << true;
    QTest::newRow("new store, data folder") << true << false;
    QTest::newRow("existing store, data folder") << true << true;
}

// Other users read neither the folder nor any of SQLite's files, whatever the umask allowed.
void TestKeyValueStore::privateToTheUser()
{
    QFETCH(bool, defaultFolder);
    QFETCH(bool, existing);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString path = defaultFolder ? vell::KeyValueStore::defaultPath() : home.filePath(u"given/store.sqlite3"_s);
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(path.startsWith(home.path()));
    const mode_t oldMask = ::umask(022);
    if (existing) {
        // A store written before, with its log files, all readable by others.
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        {
            vell::KeyValueStore before(path);
            QVERIFY(before.set(u"theme"_s, u"dark"_s));
        }
        for (const char *suffix : { "", "-wal", "-shm" })
            if (QFile::exists(path + QLatin1String(suffix)))
                ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0644);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    {
        vell::KeyValueStore store(defaultFolder ? QString() : path);
        QVERIFY(store.isOpen());
        QVERIFY(store.set(u"session"_s, u"secret"_s));
        QCOMPARE(store.get(u"theme"_s), existing ? std::optional<QString>(u"dark"_s) : std::nullopt);
        for (const char *suffix : { "", "-wal", "-shm" })
            QCOMPARE(modeOf(path + QLatin1String(suffix)), 0600);
        // A given path's existing folder is the caller's to choose; the store's own is private.
        QCOMPARE(modeOf(folder), defaultFolder || !existing ? 0700 : 0755);
    }
    ::umask(oldMask);
    qputenv("XDG_DATA_HOME", oldData);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--child-write") == 0) {
        vell::KeyValueStore store(QString::fromLocal8Bit(argv[2]));
        for (int i = 0; i < 50; ++i)
            if (!store.set(u"k%1"_s.arg(i), u"value %1"_s.arg(i)))
                return 3;
        std::printf("written\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    TestKeyValueStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keyvaluestore.moc"
