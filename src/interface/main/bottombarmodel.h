// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/main/barmodel.h"

#include <QTimer>
#include <QtQml/qqml.h>

namespace vell {

class LyricsStore;

// The bottom bar's view model: the player's controls, the song's time and progress, its lyric offset,
// and where its lyrics came from. It runs the bar's own clock: elapsed time and progress move on
// every screen, waking only for the next second or the next step of the bar.
// The base is named in full: the QML type registrar links a base it finds by its qualified name only.
class BottomBarModel : public vell::BarModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString monoFamily READ monoFamily NOTIFY languageChanged)

    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(bool hasSongKey READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(bool showSkip READ showSkip NOTIFY trackChanged)
    Q_PROPERTY(bool showImport READ showImport NOTIFY trackChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY trackChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY trackChanged)
    Q_PROPERTY(double duration READ duration NOTIFY trackChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    Q_PROPERTY(double position READ position NOTIFY elapsedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // Steps of the progress bar over the whole song (about its width in pixels): the clock wakes for the
    // next step and the next second, never more often.
    Q_PROPERTY(int progressSteps READ progressSteps WRITE setProgressSteps NOTIFY progressChanged)

    Q_PROPERTY(QString offsetText READ offsetText NOTIFY offsetChanged)
    Q_PROPERTY(QString originText READ originText NOTIFY lyricsChanged)
    Q_PROPERTY(bool showRemoveImport READ showRemoveImport NOTIFY lyricsChanged)

public:
    explicit BottomBarModel(QObject *parent = nullptr);
    ~BottomBarModel() override;
    // The catalogs, not the static tr() that Q_OBJECT declares here.
    using BarModel::tr;

    QString monoFamily() const;

    bool hasTrack() const;
    // Skipping and importing are for the player's songs, not the demo.
    bool showSkip() const;
    bool showImport() const { return showSkip(); }
    bool playing() const;
    QString durationText() const;
    double duration() const;
    QString elapsedText() const { return m_elapsedText; }
    double position() const { return double(m_elapsedSecond); }
    double progress() const { return m_progress; }
    int progressSteps() const { return m_progressSteps; }
    void setProgressSteps(int steps);
    QString offsetText() const;
    QString originText() const;
    bool showRemoveImport() const;

    Q_INVOKABLE void skip(const QString &direction);
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void seekFraction(double fraction);
    Q_INVOKABLE void stepOffset(int direction);
    Q_INVOKABLE void resetOffset();
    Q_INVOKABLE void removeImport();
    Q_INVOKABLE void chooseImport();

Q_SIGNALS:
    void trackChanged();
    void elapsedChanged();
    void progressChanged();
    void offsetChanged();
    void lyricsChanged();

protected:
    void attach(Interface *root) override;
    void languageSwitched() override;
    void announce() override;

private:
    LyricsStore *lyrics() const;
    bool lyricsAreForThisSong() const;
    // Brings the time and the progress up to the player's position and sets the next wake-up.
    void updateClock();

    QString m_followedSong;
    QString m_elapsedText = QStringLiteral("0:00");
    qint64 m_elapsedSecond = 0;
    double m_progress = 0;
    int m_progressSteps = 1000;
    QTimer m_clockWake;
};

} // namespace vell
