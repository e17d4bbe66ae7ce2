// SPDX-License-Identifier: GPL-3.0-or-later
// The quit shortcut of the main window: only a key press of Ctrl+Q quits, and every other event,
// of whatever type, passes through untouched.
#include "backend/shell/windows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

class TestQuitKey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void events_data();
    void events();
};

using MakeEvent = std::function<std::unique_ptr<QEvent>()>;
Q_DECLARE_METATYPE(MakeEvent)

void TestQuitKey::events_data()
{
    QTest::addColumn<MakeEvent>("make");
    QTest::addColumn<bool>("quits");
    const auto key = [](QEvent::Type type, int k, Qt::KeyboardModifiers mods) -> MakeEvent {
        return [=] { return std::make_unique<QKeyEvent>(type, k, mods); };
    };
    QTest::newRow("Ctrl+Q") << key(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Q on the keypad")
        << key(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Q released") << key(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier) << false;
    QTest::newRow("Q alone") << key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier) << false;
    QTest::newRow("Ctrl+Shift+Q") << key(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+W") << key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier) << false;
    // Events that are no key events at all: never read as one.
    QTest::newRow("a bare event") << MakeEvent([] { return std::make_unique<QEvent>(QEvent::UpdateRequest); }) << false;
    QTest::newRow("a mouse press") << MakeEvent([] {
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
            Qt::LeftButton, Qt::ControlModifier);
    }) << false;
}

void TestQuitKey::events()
{
    QFETCH(MakeEvent, make);
    QFETCH(bool, quits);
    QWindow window;
    int quitCount = 0;
    new vell::backend::QuitKey(&window, [&] { ++quitCount; });
    const std::unique_ptr<QEvent> event = make();
    QCoreApplication::sendEvent(&window, event.get());
    QCOMPARE(quitCount, quits ? 1 : 0);
}

QTEST_MAIN(TestQuitKey)
#include "tst_quitkey.moc"
