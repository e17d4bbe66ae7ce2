// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/backend.h"
#include "interface/bridge/previewbridge.h"
#include "interface/root/interface.h"
#include "interface/shellbridge/shellbridge.h"
#include "interface/storage/keyvaluestore.h"

#include <QApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "interface/window/qmlplugins.h"

using namespace Qt::StringLiterals;

// The two windows as the program makes them, on the offscreen platform.
class TestWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void mainWindowPolicy();
    void overlayWindowPolicy();
    void closeOnlyHides();
    void reopenShowsMainWindow();
    void marks();
    void linkClickRule_data();
    void linkClickRule();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<vell::KeyValueStore> m_store;
    std::unique_ptr<vell::backend::Backend> m_backend;
    std::unique_ptr<vell::ShellBridge> m_mainBridge, m_overlayBridge;
    std::unique_ptr<vell::Interface> m_mainRoot, m_overlayRoot;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_main, m_overlay;
};

void TestWindows::initTestCase()
{
    m_store = std::make_unique<vell::KeyValueStore>(m_dir.filePath(u"kv.sqlite3"_s));
    m_backend = std::make_unique<vell::backend::Backend>(vell::Deployment::production());
    m_mainBridge = std::make_unique<vell::ShellBridge>(m_backend.get(), u"main"_s);
    m_overlayBridge = std::make_unique<vell::ShellBridge>(m_backend.get(), u"overlay"_s);
    m_mainRoot = std::make_unique<vell::Interface>(m_mainBridge.get(), m_store.get(), false);
    m_overlayRoot = std::make_unique<vell::Interface>(m_overlayBridge.get(), m_store.get(), true);
    m_engine = new QQmlEngine(this);
    m_main = m_mainRoot->createWindow(*m_engine);
    m_overlay = m_overlayRoot->createWindow(*m_engine);
    QVERIFY(m_main && m_overlay);
    m_backend->attachWindows(m_main, m_overlay);
    m_main->show();
}

void TestWindows::cleanupTestCase()
{
    delete m_main;
    delete m_overlay;
}

void TestWindows::mainWindowPolicy()
{
    QCOMPARE(m_main->size(), QSize(1100, 720));
    QCOMPARE(m_main->minimumSize(), QSize(640, 460));
    QCOMPARE(m_main->title(), u"Mabble Vell"_s);
    QVERIFY(m_main->isVisible());
    QVERIFY(!(m_main->flags() & Qt::FramelessWindowHint));
    QVERIFY(!(m_main->flags() & Qt::WindowStaysOnTopHint));
#ifdef Q_OS_MACOS
    QCOMPARE(m_main->requestedFormat().alphaBufferSize(), 8);
#else
    // Opaque frame, opaque window.
    QCOMPARE(m_main->requestedFormat().alphaBufferSize(), 0);
#endif
}

void TestWindows::overlayWindowPolicy()
{
    // The backend's width; the height is fitted to the content at once.
    QCOMPARE(m_overlay->width(), 900);
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == u"lyricBox")
            return item;
        for (QQuickItem *c : item->childItems())
            if (QQuickItem *hit = find(c))
                return hit;
        return nullptr;
    };
    const QQuickItem *box = find(m_overlay->contentItem());
    QVERIFY(box);
    QTRY_COMPARE(m_overlay->height(), int(std::ceil(box->height())));
    QVERIFY(!m_overlay->isVisible());
    const Qt::WindowFlags flags = m_overlay->flags();
    for (Qt::WindowType f :
        { Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus, Qt::Tool })
        QVERIFY2(flags.testFlag(f), qPrintable(u"flag %1"_s.arg(int(f), 0, 16)));
    QCOMPARE(m_overlay->requestedFormat().alphaBufferSize(), 8);
    QCOMPARE(m_overlay->color(), QColor(Qt::transparent));
}

void TestWindows::closeOnlyHides()
{
    // No tray here (offscreen): nothing could bring a hidden main window back, so closing it
    // asks to end the program, and the window itself stays.
    QVERIFY(m_backend->closeQuits());
    QSignalSpy quit(m_backend.get(), &vell::backend::Backend::quitRequested);
    QVERIFY(m_main->isVisible());
    QVERIFY(!m_main->close());
    QVERIFY(m_main);
    QCOMPARE(quit.size(), 1);
    QCOMPARE(quit.at(0).at(0).toInt(), 0);

    // Ctrl+Q asks the same.
    m_main->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    QTest::keyClick(m_main.data(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quit.size(), 2);
    m_main->hide();

    m_overlay->show();
    QVERIFY(!m_overlay->close());
    QVERIFY(m_overlay);
    QVERIFY(!m_overlay->isVisible());
}

void TestWindows::reopenShowsMainWindow()
{
    m_main->showMinimized();
    m_backend->reopen();
    QVERIFY(m_main->isVisible());
    QVERIFY(!(m_main->windowStates() & Qt::WindowMinimized));
}

void TestWindows::marks()
{
    QCOMPARE(m_mainRoot->marks(), QStringList { u"opaque"_s });
    QCOMPARE(m_overlayRoot->marks(), (QStringList { u"opaque"_s, u"overlay"_s }));
}

class RecordingBridge : public vell::PreviewBridge
{
public:
    RecordingBridge()
        : vell::PreviewBridge(vell::Deployment::production())
    { }
    bool openExternal(const QUrl &url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

void TestWindows::linkClickRule_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("newContext");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("handedOn");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier, meta = Qt::MetaModifier;
    QTest::addRow("blank https") << u"https://orrinmabble.com/privacy"_s << true << 0 << true;
    QTest::addRow("blank mailto") << u"mailto:support@orrinmabble.com"_s << true << 0 << true;
    QTest::addRow("blank tel") << u"tel:+12025550123"_s << true << 0 << true;
    QTest::addRow("in-app plain click") << u"https://orrinmabble.com/"_s << false << 0 << false;
    QTest::addRow("in-app with ctrl") << u"https://orrinmabble.com/"_s << false << ctrl << true;
    QTest::addRow("in-app with shift") << u"https://orrinmabble.com/"_s << false << shift << true;
    QTest::addRow("option held") << u"https://orrinmabble.com/"_s << true << alt << false;
    QTest::addRow("command held") << u"https://orrinmabble.com/"_s << true << meta << false;
    QTest::addRow("other scheme") << u"file:///etc/passwd"_s << true << 0 << false;
    QTest::addRow("javascript") << u"javascript:alert(1)"_s << true << 0 << false;
}

void TestWindows::linkClickRule()
{
    QFETCH(QString, url);
    QFETCH(bool, newContext);
    QFETCH(int, modifiers);
    QFETCH(bool, handedOn);
    RecordingBridge bridge;
    vell::Interface root(&bridge, m_store.get(), false);
    QCOMPARE(root.openLink(url, newContext, modifiers), handedOn);
    QCOMPARE(bridge.opened, handedOn ? QStringList { url } : QStringList {});
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windows.moc"
