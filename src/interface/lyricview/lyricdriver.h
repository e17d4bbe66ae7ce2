// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/lyrics/timedline.h"
#include "interface/lyricview/lyricline.h"

#include <QAbstractAnimation>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <functional>
#include <vector>

namespace vell {

class FrameLog;

// The per-frame step of a window that sings: lyric time, the current line (binary search), the progress
// of the current line's segments and the current line item's time. It asks for display frames only while
// a segment of the current line fills (`filling`); otherwise it sleeps on a timer until the next visible
// change (the next segment's start, the next line's lead time) and steps once then. Paused, it does
// nothing until told that something changed.
//
// The window's view model owns it and feeds it (lines, position source, offset, playing, active) and calls
// `step()` whenever the position may have jumped (a report, a seek, an offset change). While `filling` it
// steps on every tick of the animation clock by itself (no script runs per frame), and each line item
// announces itself with `driver.attachLine(index, item)`.
class LyricDriver : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a window's view model")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(double time READ time NOTIFY stepped)
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)

public:
    // Player seconds now.
    using PositionSource = std::function<double()>;

    explicit LyricDriver(QObject *parent = nullptr);
    ~LyricDriver() override;

    // New lines forget the current line: the next step always announces one.
    void setLines(const QList<TimedLine> &lines);
    const QList<TimedLine> &lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }
    void setPositionSource(PositionSource source);
    void setOffset(double seconds);
    double offset() const { return m_offset; }
    // Whether the clock runs; paused, the driver neither steps by frames nor wakes.
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    // Whether a view shows the lines; inactive, nothing runs.
    void setActive(bool active);
    bool active() const { return m_active; }

    // Reads the clock and brings every output up to date.
    Q_INVOKABLE void step();
    // The item that draws line `index`; the driver writes its `time` while it is current.
    Q_INVOKABLE void attachLine(int index, vell::LyricLine *line);

    int currentIndex() const { return m_current < 0 ? -1 : m_current; }
    double time() const { return m_time; }
    bool filling() const { return m_filling; }
    // Progress of the current line's segments (three decimals); empty while none is current.
    const std::vector<double> &progress() const { return m_progress; }
    // Lyric seconds from the last step to the next visible change, or a negative value when nothing will
    // change by itself (paused, inactive, past the last segment of the last line).
    double nextChangeIn() const { return m_nextChangeIn; }
    bool sleeping() const { return m_wake.isActive(); }
    // Whether it steps on the animation clock (while filling).
    bool ticking() const { return m_frames.state() == QAbstractAnimation::Running; }
    // How long the column glides to a new current line; the frame log counts frames in it as glides.
    static constexpr int GlideMs = 520;
    // What the song does at `ns` of the frame log's clock: "glide" in the column's glide after a line
    // change, "fill" while a segment fills, "between" otherwise.
    const char *phase(qint64 ns) const;

Q_SIGNALS:
    void currentIndexChanged();
    void fillingChanged();
    void linesChanged();
    // After every step.
    void stepped();

private:
    void schedule();
    void setFilling(bool filling);

    QList<TimedLine> m_lines;
    PositionSource m_position;
    double m_offset = 0;
    bool m_playing = false;
    bool m_active = false;
    int m_current = -2; // nothing remembered
    double m_time = 0;
    bool m_filling = false;
    double m_nextChangeIn = -1;
    std::vector<double> m_progress;
    QList<QPointer<LyricLine>> m_items;
    QTimer m_wake;
    // Only while the frame log's category is on.
    FrameLog *m_log = nullptr;
    qint64 m_changedAt = -1;

    // Endless; every tick of the animation clock (one per display frame) is a step.
    class Frames : public QAbstractAnimation
    {
    public:
        explicit Frames(LyricDriver *driver)
            : m_driver(driver)
        { }
        int duration() const override { return -1; }

    protected:
        void updateCurrentTime(int) override { m_driver->step(); }

    private:
        LyricDriver *m_driver;
    };
    Frames m_frames { this };
};

} // namespace vell
