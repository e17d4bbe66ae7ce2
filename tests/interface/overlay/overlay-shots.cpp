// SPDX-License-Identifier: GPL-3.0-or-later
// overlay-shots [--theme ID] [--base black|theme] [--toolbar] [--locked] [--lang ja|en] [--x X --y Y]
//               [--analysed] [--grab FILE]
// Shows the real overlay surface with the window policies of the desktop program, singing a
// Japanese line mid-fill with its translation, and stays up until killed, so that a screenshot
// of the X server's framebuffer (with a compositor) shows it over whatever desktop lies below.
// --analysed sings the demo song's second line with its sample analysis instead; --grab saves the
// window's own picture to FILE and quits.
#include "interface/assets/fonts.h"
#include "interface/learn/store/displaylines.h"
#include "interface/learn/store/mergeanalysis.h"
#include "interface/learn/store/sampleanalysis.h"
#include "interface/lyrics/demosong.h"
#include "interface/lyrics/karaoke.h"
#include "interface/lyrics/lrc.h"
#include "interface/overlay/overlayview.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/fakebridge.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using vell::Json;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({ { u"theme"_s, u"theme id"_s, u"id"_s, u"strawberry"_s },
        { u"base"_s, u"black or theme"_s, u"base"_s, u"black"_s }, { u"toolbar"_s, u"show the toolbar"_s },
        { u"locked"_s, u"locked"_s }, { u"lang"_s, u"interface language"_s, u"lang"_s, u"ja"_s },
        { u"x"_s, u"x"_s, u"x"_s, u"190"_s }, { u"y"_s, u"y"_s, u"y"_s, u"520"_s },
        { u"note"_s, u"a track without lines"_s }, { u"analysed"_s, u"the demo song, analysed"_s },
        { u"grab"_s, u"save the window to a file and quit"_s, u"file"_s } });
    args.process(app);

    vell::registerFonts();
    QQuickStyle::setStyle(u"Basic"_s);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QTemporaryDir dir;
    vell::KeyValueStore kv(dir.filePath(u"store.sqlite3"_s));
    vell::test::FakeBridge bridge;
    bridge.label = u"overlay"_s;
    Json status = Json::object();
    status["visible"] = true;
    status["locked"] = args.isSet(u"locked"_s);
    bridge.replies.insert(u"overlay_status"_s, vell::Reply::success(status));
    Json state = Json::object();
    state["alpha"] = 55;
    state["fontSize"] = 30;
    state["base"] = vell::toStd(args.value(u"base"_s));
    state["outline"] = true;
    state["showTr"] = true;
    state["showNext"] = true;
    Json doc = Json::object();
    doc["state"] = state;
    doc["version"] = 1;
    kv.set(u"vell.overlay"_s, vell::dumpJsonQ(doc));

    vell::Interface root(&bridge, &kv, true);
    root.settings()->set(u"uiLang"_s, args.value(u"lang"_s));
    root.settings()->set(u"theme"_s, args.value(u"theme"_s));
    QQmlEngine engine;
    QQuickWindow *window = root.createWindow(engine);
    if (!window)
        return 1;
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
        | Qt::NoDropShadowWindowHint);
    window->setGeometry(args.value(u"x"_s).toInt(), args.value(u"y"_s).toInt(), 896, 170);
    window->show();

    vell::PlayingTrack track;
    track.source = u"spotify"_s;
    track.title = u"夜明けのうた"_s;
    track.artist = u"Aki"_s;
    track.duration = 214;
    track.trackId = u"t1"_s;
    track.position = 6.1; // the second line, about half sung
    track.playing = false;
    vell::NowPlaying report;
    report.track = track;
    root.nowPlaying()->apply(report, root.clock()->now());

    if (args.isSet(u"analysed"_s)) {
        track.source = vell::demosong::source.toString();
        track.title = vell::demosong::title.toString();
        track.artist = vell::demosong::artist.toString();
        track.duration = vell::demosong::duration;
        track.trackId = vell::demosong::trackId.toString();
        track.position = 11.5; // 湯気 of the second line, half sung
        report.track = track;
        root.nowPlaying()->apply(report, root.clock()->now());
        Json lines = Json::array();
        for (const vell::TimedLine &line : vell::mergeAnalysis(
                 vell::buildTimedLines(vell::parseLrc(vell::demoSongLrc()).lines), vell::sampleAnalysis()))
            lines.push_back(vell::displayLineJson(line));
        Json message = Json::object();
        message["song"] = vell::toStd(root.nowPlaying()->songKey());
        message["lines"] = lines;
        message["lang"] = "ja";
        message["offset"] = 0;
        bridge.emitTo(u"overlay"_s, u"vell:lines"_s, message);
    } else if (!args.isSet(u"note"_s)) {
        const Json lines = vell::parseJson(std::string_view(R"([
          {"start": 1.0, "end": 5.0, "text": "君の声が聞こえる", "tr": "I can hear your voice",
           "segs": [{"text": "君の", "a": 1.0, "b": 2.0}, {"text": "声が", "a": 2.0, "b": 3.0}, {"text": "聞こえる", "a": 3.0, "b": 5.0}]},
          {"start": 5.0, "end": 9.0, "text": "夜の街に光る星", "tr": "Stars shining over the night city",
           "segs": [{"text": "夜の", "a": 5.0, "b": 5.8}, {"text": "街に", "a": 5.8, "b": 6.6}, {"text": "光る", "a": 6.6, "b": 7.6}, {"text": "星", "a": 7.6, "b": 9.0}]},
          {"start": 9.0, "end": 13.0, "text": "明日へ歩いていこう", "tr": "Let's walk on into tomorrow",
           "segs": [{"text": "明日へ", "a": 9.0, "b": 10.5}, {"text": "歩いていこう", "a": 10.5, "b": 13.0}]}])"));
        Json message = Json::object();
        message["song"] = vell::toStd(root.nowPlaying()->songKey());
        message["lines"] = lines;
        message["lang"] = "ja";
        message["offset"] = 0;
        bridge.emitTo(u"overlay"_s, u"vell:lines"_s, message);
    }
    if (args.isSet(u"toolbar"_s)) {
        // Keep it open the way a pointer resting on it would.
        auto *view = window->findChild<vell::OverlayView *>();
        auto *keep = new QTimer(&app);
        QObject::connect(keep, &QTimer::timeout, view, [view] {
            if (view) {
                view->pointerMoved(QPointF(10, 10));
                view->toolbarEntered();
            }
        });
        keep->start(200);
    }
    if (auto *view = window->findChild<vell::OverlayView *>())
        std::fprintf(stderr, "overlay up: %s backing %s\n", view->themeBacking() ? "theme" : "black",
            qPrintable(view->backing().name(QColor::HexArgb)));
    if (args.isSet(u"grab"_s))
        QTimer::singleShot(1500, window, [window, file = args.value(u"grab"_s)] {
            window->grabWindow().save(file);
            QApplication::quit();
        });
    const int code = QApplication::exec();
    delete window;
    return code;
}
