// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/storage/keyvaluestore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestKeyValueStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip();
    void survivesKill();
    void corruptFileReadsEmpty();
    void sharedBetweenInstances();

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
