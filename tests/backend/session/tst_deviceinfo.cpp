// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/commands/commandtable.h"
#include "backend/session/deviceinfo.h"
#include "backend/session/sessioncommands.h"
#include "backend/session/sessionkeychain.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace vell;
using namespace vell::backend;
using namespace Qt::StringLiterals;

namespace {

const QString fakeProgram = QStringLiteral(VELL_SOURCE_DIR "/tests/backend/session/fake-scutil");
const QStringList nameArgs = { u"--get"_s, u"ComputerName"_s };

QString repeat(const QString &s, int n)
{
    return s.repeated(n);
}

} // namespace

class TestDeviceInfo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void nameFromRawOutput_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << QByteArray("Studio Mac") << u"Studio Mac"_s;
        QTest::addRow("trailing line feed") << QByteArray("Studio Mac\n") << u"Studio Mac"_s;
        QTest::addRow("blanks around") << QByteArray("  \t Studio Mac  \r\n") << u"Studio Mac"_s;
        QTest::addRow("inner blanks kept") << QByteArray("a  b") << u"a  b"_s;
        QTest::addRow("empty") << QByteArray() << u"Mabble Vell"_s;
        QTest::addRow("only white space") << QByteArray(" \t\n \n") << u"Mabble Vell"_s;
        QTest::addRow("70 ascii") << QByteArray(70, 'x') << QString(60, u'x');
        QTest::addRow("exactly 60") << QByteArray(60, 'y') << QString(60, u'y');
        // 30 characters of three bytes: 90 bytes, of which 20 characters fit.
        QTest::addRow("30 three-byte") << repeat(u"歌"_s, 30).toUtf8() << repeat(u"歌"_s, 20);
        // The 60th byte is the first of a three-byte character: that character goes.
        QTest::addRow("cut before 3-byte") << (QByteArray(59, 'a') + "歌b") << QString(59, u'a');
        QTest::addRow("3-byte ends at 60") << (QByteArray(57, 'a') + "歌b") << (QString(57, u'a') + u"歌"_s);
        QTest::addRow("cut before 4-byte") << (QByteArray(58, 'a') + "🎤") << QString(58, u'a');
        QTest::addRow("4-byte ends at 60") << (QByteArray(56, 'a') + "🎤z") << (QString(56, u'a') + u"🎤"_s);
        QTest::addRow("cut after trimming") << (QByteArray(5, ' ') + QByteArray(60, 'q') + "   ") << QString(60, u'q');
        QTest::addRow("invalid byte replaced") << QByteArray("Mac\xff"
                                                             "Book")
                                               << u"Mac\uFFFDBook"_s;
    }

    void lossyDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addRow("valid") << QByteArray("a歌🎤é") << u"a歌🎤é"_s;
        QTest::addRow("lone continuation") << QByteArray("a\x80z") << u"a\uFFFDz"_s;
        QTest::addRow("two bad bytes") << QByteArray("a\xff\xfez") << u"a\uFFFD\uFFFDz"_s;
        // A truncated sequence is one ill-formed subpart, replaced once.
        QTest::addRow("truncated three-byte") << QByteArray("a\xe6\xadz") << u"a\uFFFDz"_s;
        QTest::addRow("truncated four-byte") << QByteArray("a\xf0\x9f\x8ez") << u"a\uFFFDz"_s;
        QTest::addRow("truncated at the end") << QByteArray("a\xe6\xad") << u"a\uFFFD"_s;
        // Overlong forms and surrogates fail at their second byte.
        QTest::addRow("overlong slash") << QByteArray("a\xc0\xafz") << u"a\uFFFD\uFFFDz"_s;
        QTest::addRow("overlong three-byte") << QByteArray("\xe0\x80\xaf") << u"\uFFFD\uFFFD\uFFFD"_s;
        QTest::addRow("surrogate") << QByteArray("\xed\xa0\x80") << u"\uFFFD\uFFFD\uFFFD"_s;
        QTest::addRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
        QTest::addRow("largest") << QByteArray("\xf4\x8f\xbf\xbf") << QString::fromUcs4(U"\U0010FFFF", 1);
        QTest::addRow("new start inside") << QByteArray("\xe6\xe6\xad\x8c") << u"\uFFFD歌"_s;
    }

    void lossyDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeUtf8Lossy(bytes), text);
    }

    void nameFromRawOutput()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, name);
        const QString got = deviceNameFrom(raw);
        QCOMPARE(got, name);
        QVERIFY(got.toUtf8().size() <= deviceNameMaxBytes);
    }

    void nameFromProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QString>("name");
        QTest::addRow("name") << fakeProgram << QByteArray("Orrin’s MacBook Pro\n") << QByteArray("0")
                              << u"Orrin’s MacBook Pro"_s;
        // Only the output counts, not how the program ended.
        QTest::addRow("failing but printing") << fakeProgram << QByteArray("Desk\n") << QByteArray("1") << u"Desk"_s;
        QTest::addRow("prints nothing") << fakeProgram << QByteArray() << QByteArray("1") << u"Mabble Vell"_s;
        QTest::addRow("cannot start") << m_dir.filePath(u"no-such-program"_s) << QByteArray("x") << QByteArray("0")
                                      << u"Mabble Vell"_s;
    }

    void nameFromProgram()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, exitCode);
        QFETCH(QString, name);
        qputenv("VELL_FAKE_NAME_FILE", writeFile(u"name.txt"_s, output).toLocal8Bit());
        qputenv("VELL_FAKE_EXIT", exitCode);
        QCOMPARE(deviceNameFromProgram(program, nameArgs), name);
        qunsetenv("VELL_FAKE_NAME_FILE");
        qunsetenv("VELL_FAKE_EXIT");
    }

    void prettyHostname_data()
    {
        QTest::addColumn<QByteArray>("machineInfo");
        QTest::addColumn<QByteArray>("pretty");
        QTest::addRow("double quoted") << QByteArray("CHASSIS=laptop\nPRETTY_HOSTNAME=\"Orrin's Laptop\"\n")
                                       << QByteArray("Orrin's Laptop");
        QTest::addRow("single quoted") << QByteArray("PRETTY_HOSTNAME='Den PC'") << QByteArray("Den PC");
        QTest::addRow("bare") << QByteArray("PRETTY_HOSTNAME=Den\n") << QByteArray("Den");
        QTest::addRow("escaped quote") << QByteArray("PRETTY_HOSTNAME=\"say \\\"hi\\\"\"") << QByteArray("say \"hi\"");
        QTest::addRow("utf-8") << QByteArray("PRETTY_HOSTNAME=\"歌の部屋\"") << QByteArray("歌の部屋");
        QTest::addRow("absent") << QByteArray("CHASSIS=desktop\n") << QByteArray();
        QTest::addRow("similar key") << QByteArray("XPRETTY_HOSTNAME=no\n") << QByteArray();
    }

    void prettyHostname()
    {
        QFETCH(QByteArray, machineInfo);
        QFETCH(QByteArray, pretty);
        QCOMPARE(prettyHostnameFrom(machineInfo), pretty);
    }

    void linuxName()
    {
        DeviceNameSource source;
        source.machineInfoPath = writeFile(u"machine-info"_s, "PRETTY_HOSTNAME=\"  Living Room \"\n");
        QCOMPARE(readDeviceName(source), u"Living Room"_s);

        // No pretty name: the host name, through the same trimming and cut.
        source.machineInfoPath = m_dir.filePath(u"missing"_s);
        const QString expected = deviceNameFrom(QSysInfo::machineHostName().toUtf8());
        QCOMPARE(readDeviceName(source), expected);
        source.machineInfoPath = writeFile(u"blank-info"_s, "PRETTY_HOSTNAME=\"   \"\n");
        QCOMPARE(readDeviceName(source), expected);
    }

    void command()
    {
        CommandTable table;
        SessionKeychain keychain;
        DeviceNameSource source;
        source.machineInfoPath = writeFile(u"machine-info"_s, "PRETTY_HOSTNAME=Stage\n");
        registerSessionCommands(table, keychain, source);
        const Reply r = table.dispatchBlocking(u"device_info"_s, Json::object());
        QVERIFY(r.ok);
        QCOMPARE(QString::fromStdString(r.value.dump()), u"{\"name\":\"Stage\",\"platform\":\"linux\"}"_s);
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
