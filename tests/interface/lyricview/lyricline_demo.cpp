// SPDX-License-Identifier: GPL-3.0-or-later
// Shows three lyric lines (one sung, one half-way, one to come) on a dark backing and saves a screenshot.
// Usage: lyricline_demo OUT.png [lyric-seconds [outline]]; "outline" draws the overlay's text shadows on a
// light backing, where they show.
#include "interface/lyricview/lyricline.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Lays the texts end to end from start, each lasting step seconds and without readings. Ten
// syllables from 10.0 at 0.5 each end at 15.0.
QList<vell::LyricSegment> timed(const QStringList &texts, double start, double step)
{
    QList<vell::LyricSegment> segs;
    for (const QString &text : texts) {
        segs.append({ text, start, start + step, {} });
        start += step;
    }
    return segs;
}

// The line is created as a child of parent, which owns it. The parent's width is read once here,
// so it must be set before the call: 1100 wide gives a line of 1004 with 48 pixels free on either
// side.
vell::LyricLine *addLine(QQuickItem *parent, double y, const QList<vell::LyricSegment> &segs, int pixels)
{
    auto *line = new vell::LyricLine(parent);
    QFont font(u"Noto Sans CJK JP"_s);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Bold);
    line->setFont(font);
    line->setSegments(segs);
    line->setX(48);
    line->setY(y);
    line->setWidth(parent->width() - 96);
    line->setHorizontalAlignment(vell::LyricLine::AlignHCenter);
    line->setSungColor(QColor(u"#ff6b9a"_s));
    line->setUnsungColor(QColor::fromRgbF(244 / 255.0, 244 / 255.0, 245 / 255.0, 0.55f));
    line->setPhraseColor(QColor::fromRgbF(1.0f, 0.42f, 0.6f, 0.6f));
    line->setGrammarColor(QColor::fromRgbF(244 / 255.0, 244 / 255.0, 245 / 255.0, 0.55f));
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString out = args.value(1, u"lyricline.png"_s);
    // The default falls in the fifth syllable, which runs from 12.0 to 12.5, so the edge stands at
    // 0.2 / 0.5 = 0.4 of it.
    const double time = args.size() > 2 ? args.at(2).toDouble() : 12.2;
    const bool outline = args.value(3) == u"outline"_s;

    QQuickWindow window;
    window.setColor(QColor(outline ? u"#9a9aa6"_s : u"#111114"_s));
    window.resize(1100, 300);
    QQuickItem *root = window.contentItem();
    // Set by hand because addLine() reads this width before the window is shown.
    root->setSize(QSizeF(1100, 300));

    // A sung line whose words carry readings and a phrase mark.
    QList<vell::LyricSegment> past {
        { u"夜空"_s, 5.0, 5.8, { { u"夜空"_s, u"よぞら"_s, 0, 1 } } },
        { u"に "_s, 5.8, 6.1, {} },
        { u"星"_s, 6.1, 6.6, { { u"星"_s, u"ほし"_s, 0, 1 } } },
        { u"が "_s, 6.6, 6.9, {} },
        { u"光"_s, 6.9, 7.3, { { u"光"_s, u"ひか"_s, 0, 1 } } },
        { u"る"_s, 7.3, 7.6, {} },
    };
    auto *sung = addLine(root, 28, past, 30);
    // Spans name segments by index with both ends included: 2 to 5 marks 星 through る.
    sung->setSpans({ { 2, 5, u"f"_s } });
    // A Past line is drawn fully sung and a Future line fully unsung whatever their time, so only
    // the middle line is given one.
    sung->setFill(vell::LyricLine::Fill::Past);
    sung->setOpacity(0.6);

    const QStringList syllables { u"「き"_s, u"み"_s, u"の "_s, u"こ"_s, u"え"_s, u"が "_s, u"き"_s, u"こ"_s, u"え"_s,
        u"る」"_s };
    auto *current = addLine(root, 112, timed(syllables, 10.0, 0.5), 44);
    current->setFill(vell::LyricLine::Fill::Current);
    current->setTime(time);

    auto *future = addLine(root, 206, timed({ u"遠く"_s, u"まで "_s, u"届く"_s, u"よう"_s, u"に"_s }, 16.0, 0.6), 30);
    future->setFill(vell::LyricLine::Fill::Future);
    future->setOpacity(0.7);

    if (outline) {
        for (vell::LyricLine *line : { sung, current, future })
            line->setShadowColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    }

    window.show();
    // The delay lets the window appear and draw before it is grabbed. Capturing by reference works
    // because main() stays inside app.exec() until the exit call below.
    QTimer::singleShot(400, &app, [&] {
        const QImage shot = window.grabWindow();
        const bool saved = shot.save(out);
        qInfo("%s %dx%d dpr %.2f: %s", qPrintable(out), shot.width(), shot.height(), window.devicePixelRatio(),
            saved ? "saved" : "not saved");
        // The exit code tells a calling script whether the image was written.
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
