// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractAnimation>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace vell {

// The column's glide to a new current line: the list's `contentY` from where it is to `to`, quick to leave
// and slow to arrive, in whole pixels (text on the pixel grid is copied straight, off it resampled). One
// write per frame on the animation clock, from here: no binding or script runs per frame.
class ColumnGlide : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A list view (anything with a writable `contentY`).
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double to READ to NOTIFY runningChanged)

public:
    explicit ColumnGlide(QObject *parent = nullptr);

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);
    bool running() const { return m_clock.state() == QAbstractAnimation::Running; }
    double to() const { return m_to; }

    // Glides from `from` to `to` (both rounded), starting over if it was gliding.
    Q_INVOKABLE void start(double from, double to);
    // Stops where it is.
    Q_INVOKABLE void stop();

    // Where a glide from `from` to `to` is `ms` into it, in whole pixels.
    static double at(double from, double to, int ms);

Q_SIGNALS:
    void targetChanged();
    void runningChanged();

private:
    void advance(int ms);

    QPointer<QObject> m_target;
    QMetaProperty m_contentY;
    double m_from = 0, m_to = 0;

    class Clock : public QAbstractAnimation
    {
    public:
        explicit Clock(ColumnGlide *glide);
        int duration() const override;

    protected:
        void updateCurrentTime(int ms) override { m_glide->advance(ms); }

    private:
        ColumnGlide *m_glide;
    };
    Clock m_clock { this };
};

} // namespace vell
