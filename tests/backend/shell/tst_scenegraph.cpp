// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/scenegraph.h"

#include <QTest>

using namespace Qt::StringLiterals;
using vell::backend::SceneGraph;

class TestSceneGraph : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
};

void TestSceneGraph::choice_data()
{
    QTest::addColumn<bool>("userChose");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<SceneGraph>("expected");
    QTest::newRow("llvmpipe") << false << u"llvmpipe (LLVM 15.0.6, 256 bits)"_s << SceneGraph::Software;
    QTest::newRow("softpipe") << false << u"softpipe"_s << SceneGraph::Software;
    QTest::newRow("swrast") << false << u"Mesa swrast"_s << SceneGraph::Software;
    QTest::newRow("no GL at all") << false << QString() << SceneGraph::Software;
    QTest::newRow("hardware") << false << u"Mesa Intel(R) UHD Graphics 620 (KBL GT2)"_s << SceneGraph::Qt;
    QTest::newRow("hardware, other maker") << false << u"AMD Radeon RX 6600 (radeonsi, navi23)"_s << SceneGraph::Qt;
    QTest::newRow("the user's backend wins") << true << u"llvmpipe (LLVM 15.0.6, 256 bits)"_s << SceneGraph::Qt;
}

void TestSceneGraph::choice()
{
    QFETCH(bool, userChose);
    QFETCH(QString, renderer);
    QFETCH(SceneGraph, expected);
    QCOMPARE(vell::backend::chooseSceneGraph(userChose, renderer), expected);
}

QTEST_GUILESS_MAIN(TestSceneGraph)
#include "tst_scenegraph.moc"
