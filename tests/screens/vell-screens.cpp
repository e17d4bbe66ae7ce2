// SPDX-License-Identifier: GPL-3.0-or-later
// vell-screens OUTDIR: one PNG per stage screen, theme and language, drawn by the real surfaces.
#include "interface/assets/fonts.h"
#include "interface/lyrics/demosong.h"
#include "interface/main/mainview.h"
#include "interface/playback/lyricsstore.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"
#include "interface/storage/keyvaluestore.h"
#include "interface/window/qmlplugins.h"
#include "support/fakebridge.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

using namespace Qt::StringLiterals;
using vell::Json;

namespace {

const QString demoLrc = u"[ti:Paper Moon]\n[ar:Aki]\n[00:01.00]きみのこえが きこえる\n[00:05.00]よるの まちに ひかる\n"
                        u"[00:09.00]ちいさな ほしを かぞえて\n[00:13.00]あしたへ あるいて いこう\n[00:17.00]\n"_s;

const QString pairedLrc = u"[ti:Paper Moon]\n[00:01.00]きみのこえが きこえる\n[00:01.00]我听见你的声音\n"
                          u"[00:05.00]よるの まちに ひかる\n[00:05.00]在夜晚的街上闪耀\n"
                          u"[00:09.00]ちいさな ほしを かぞえて\n[00:09.00]数着小小的星星\n[00:13.00]\n"_s;
const QString gbkLrc = u"[ti:月亮]\n[00:00.50]作词：某人 作曲：某人\n[00:01.00]你问我爱你有多深\n"
                       u"[00:01.00]You ask how deep my love is\n[00:05.00]我爱你有几分\n[00:05.00]How much I love you\n"
                       u"[00:09.00]月亮代表我的心\n[00:09.00]The moon stands for my heart\n[00:13.00]\n"_s;

vell::PlayingTrack song(const QString &title, double position, bool playing = false)
{
    vell::PlayingTrack t;
    t.source = u"spotify"_s;
    t.title = title;
    t.artist = u"Aki"_s;
    t.album = u"Night Walk"_s;
    t.duration = 214;
    t.position = position;
    t.playing = playing;
    t.trackId = title;
    return t;
}

vell::PlayingTrack demoTrack(double position)
{
    vell::PlayingTrack t;
    t.source = vell::demosong::source.toString();
    t.title = vell::demosong::title.toString();
    t.artist = vell::demosong::artist.toString();
    t.album = vell::demosong::album.toString();
    t.duration = vell::demosong::duration;
    t.position = position;
    t.trackId = vell::demosong::trackId.toString();
    return t;
}

struct Scene {
    QString name;
    QString theme;
    QString lang;
    std::function<void(vell::Interface &, vell::MainView &, vell::KeyValueStore &)> setUp;
    bool shell = true;
    QSize size = QSize(1100, 720);
};

const QString longLrc = u"[00:01.00]When the city lights are fading and the morning finds us walking home again\n"
                        u"[00:06.00]we sing the last line twice\n[00:10.00]\n"_s;

void cache(vell::KeyValueStore &kv, const vell::PlayingTrack &t, const vell::LyricsDoc &doc)
{
    Json map = Json::object();
    Json entry = Json::object();
    entry["r"] = doc.toJson();
    entry["at"] = 1;
    map[vell::toStd(vell::songKey(t))] = entry;
    kv.set(u"vell.lyrics.v1"_s, vell::dumpJsonQ(map));
}

void report(
    vell::Interface &root, std::optional<vell::PlayingTrack> track, QStringList denied = {}, bool supported = true)
{
    vell::NowPlaying r;
    r.track = std::move(track);
    r.denied = std::move(denied);
    r.supported = supported;
    root.nowPlaying()->apply(r, root.clock()->now());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vell-screens OUTDIR [NAME-FILTER]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    vell::registerFonts();
    QQuickStyle::setStyle(u"Basic"_s);

    QList<Scene> scenes;
    // The display panel over a playing song; the small window scrolls it to its end.
    for (const QString &lang : { u"zh-TW"_s, u"en"_s, u"ja"_s }) {
        for (const QSize size : { QSize(1100, 720), QSize(640, 460) }) {
            const bool scroll = size.width() < 700;
            scenes << Scene { scroll ? u"display-scrolled"_s : u"display"_s, u"strawberry"_s, lang,
                [scroll](auto &root, auto &view, auto &) {
                    const auto t = song(u"Paper Moon"_s, 6.6);
                    report(root, t);
                    view.lyrics()->importLrc(t, demoLrc);
                    view.togglePanel(u"display"_s);
                    if (scroll)
                        QTimer::singleShot(400, &view, [&root] {
                            for (QWindow *w : QGuiApplication::topLevelWindows())
                                if (auto *f = w->findChild<QObject *>(u"displayPanelScroll"_s))
                                    f->setProperty("contentY",
                                        f->property("contentHeight").toReal() - f->property("height").toReal());
                            Q_UNUSED(root);
                        });
                },
                true, size };
        }
    }
    scenes << Scene { u"display-custom"_s, u"custom"_s, u"en"_s, [](auto &root, auto &view, auto &) {
                         report(root, std::nullopt);
                         view.togglePanel(u"display"_s);
                     } };
    for (const QString &lang : { u"ja"_s, u"en"_s }) {
        // The smallest window, Japanese and English lines.
        scenes << Scene { u"synced640"_s, u"strawberry"_s, lang,
            [](auto &root, auto &view, auto &) {
                const auto t = song(u"Paper Moon"_s, 6.6);
                report(root, t);
                view.lyrics()->importLrc(t, demoLrc);
            },
            true, QSize(640, 460) };
        scenes << Scene { u"narrow640"_s, u"blueberry"_s, lang,
            [](auto &root, auto &view, auto &) {
                const auto t = song(u"City Lights"_s, 3.4);
                report(root, t);
                view.lyrics()->importLrc(t, longLrc);
            },
            true, QSize(640, 460) };
    }
    for (const QString &lang : { u"zh-TW"_s, u"en"_s }) {
        for (const QString &theme : { u"strawberry"_s, u"milk"_s }) {
            scenes << Scene { u"synced"_s, theme, lang, [](auto &root, auto &view, auto &) {
                                 const auto t = song(u"Paper Moon"_s, 6.6);
                                 report(root, t);
                                 view.lyrics()->importLrc(t, demoLrc);
                             } };
        }
        const QString theme = u"strawberry"_s;
        scenes << Scene { u"narrow"_s, u"blueberry"_s, lang,
            [](auto &root, auto &view, auto &) {
                const auto t = song(u"City Lights and a Very Long Title That Runs On"_s, 3.4);
                report(root, t);
                view.lyrics()->importLrc(t, longLrc);
            },
            true, QSize(700, 560) };
        // Files as users have them, through the import: UTF-16 with a mark, and GBK, each with its
        // translation on a second line at the same time.
        for (const QSize size : { QSize(1100, 720), QSize(640, 560) }) {
            const QString suffix = size.width() < 700 ? u"-640"_s : QString();
            scenes << Scene { u"import-utf16"_s + suffix, theme, lang,
                [](auto &root, auto &view, auto &) {
                    const auto t = song(u"Paper Moon"_s, 6.6);
                    report(root, t);
                    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
                    view.importer()->importText(utf16(pairedLrc));
                },
                true, size };
            scenes << Scene { u"import-gbk"_s + suffix, theme, lang,
                [](auto &root, auto &view, auto &) {
                    const auto t = song(u"Moon"_s, 6.6);
                    report(root, t);
                    QStringEncoder gbk("GBK");
                    view.importer()->importText(gbk(gbkLrc));
                },
                true, size };
        }
        scenes << Scene { u"idle"_s, theme, lang, [](auto &root, auto &, auto &) { report(root, std::nullopt); } };
        scenes << Scene { u"access"_s, theme, lang, [](auto &root, auto &, auto &) {
                             report(root, std::nullopt, { u"music"_s, u"spotify"_s });
                         } };
        scenes << Scene { u"unsupported"_s, theme, lang,
            [](auto &root, auto &, auto &) { report(root, std::nullopt, {}, false); } };
        scenes << Scene { u"preview"_s, theme, lang, [](auto &, auto &, auto &) {}, false };
        scenes << Scene { u"error"_s, theme, lang,
            [](auto &root, auto &, auto &) { report(root, song(u"Lost"_s, 3)); } };
        scenes << Scene { u"notFound"_s, theme, lang, [](auto &root, auto &, auto &kv) {
                             cache(kv, song(u"Rare"_s, 3), vell::LyricsDoc::none());
                             report(root, song(u"Rare"_s, 3));
                         } };
        scenes << Scene { u"instrumental"_s, theme, lang, [](auto &root, auto &, auto &kv) {
                             cache(kv, song(u"Calm"_s, 3), vell::LyricsDoc::instrumental());
                             report(root, song(u"Calm"_s, 3));
                         } };
        scenes << Scene { u"plain"_s, theme, lang, [](auto &root, auto &, auto &kv) {
                             cache(kv, song(u"Words"_s, 3),
                                 vell::LyricsDoc::plain(u"First line of words\nSecond line\n\nAfter a blank"_s, 9));
                             report(root, song(u"Words"_s, 3));
                         } };
        scenes << Scene { u"loading"_s, theme, lang,
            [](auto &root, auto &, auto &) { report(root, song(u"Slow"_s, 3)); } };
        // The demo song with its sample analysis, a reading mid-fill (湯気 in the second line).
        for (const QSize size : { QSize(1100, 720), QSize(640, 560) }) {
            scenes << Scene { u"analysed"_s + (size.width() < 700 ? u"-640"_s : QString()), theme, lang,
                [narrow = size.width() < 700](auto &root, auto &, auto &) {
                    root.settings()->set(u"gloss"_s, u"zh-TW"_s);
                    // The narrow one with every row, romanisation first.
                    if (narrow)
                        root.settings()->set(Json::parse(R"({"rows":[["rom",true],["orig",true],["tr",true]]})"));
                    report(root, demoTrack(11.5));
                },
                true, size };
        }
    }

    // CJK punctuation sits by the language's own rule (Japanese 、。 low left, Chinese centred).
    for (const QString &lang : { u"ja"_s, u"zh-CN"_s, u"ko"_s }) {
        scenes << Scene { u"access"_s, u"strawberry"_s, lang, [](auto &root, auto &, auto &) {
                             report(root, std::nullopt, { u"music"_s, u"spotify"_s });
                         } };
    }
    scenes << Scene { u"plain-narrow"_s, u"milk"_s, u"en"_s,
        [](auto &root, auto &, auto &kv) {
            cache(kv, song(u"Words"_s, 3),
                vell::LyricsDoc::plain(u"First line of words\nSecond line\n\nAfter a blank"_s, 9));
            report(root, song(u"Words"_s, 3));
        },
        true, QSize(640, 460) };

    int written = 0;
    for (const Scene &scene : scenes) {
        const QString file = u"%1/%2-%3-%4.png"_s.arg(out, scene.name, scene.theme, scene.lang);
        if (!filter.isEmpty() && !file.contains(filter))
            continue;
        QTemporaryDir dir;
        vell::KeyValueStore kv(dir.filePath(u"kv.sqlite3"_s));
        vell::test::FakeBridge bridge(scene.shell);
        // Lookups that never finish keep the loading screen up.
        bridge.hangFetches = scene.name == u"loading";
        if (scene.shell)
            vell::test::seedCachedMember(bridge, kv);
        vell::Interface root(&bridge, &kv, false);
        root.settings()->set(u"theme"_s, scene.theme);
        root.settings()->set(u"uiLang"_s, scene.lang);
        QQmlEngine engine;
        QQuickWindow *window = root.createWindow(engine);
        if (!window)
            return 1;
        window->resize(scene.size);
        window->show();
        auto *view = window->findChild<vell::MainView *>();
        if (!view)
            return 1;
        scene.setUp(root, *view, kv);
        QTest::qWait(scene.name == u"loading" ? 500 : 900);
        window->grabWindow().save(file);
        std::printf("%s\n", qPrintable(file));
        ++written;
        delete window;
    }
    return written > 0 ? 0 : 1;
}
