// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/main/barmodel.h"

#include <QPointer>
#include <QtQml/qqml.h>

namespace vell {

// The top bar's view model: what plays and from where, the member's avatar, and the window-level
// buttons (end the demo, the overlay, the panels, quit). It keeps only the overlay's visibility as
// the backend last reported it; everything else is read from the stores.
// The base is named in full: the QML type registrar links a base it finds by its qualified name only.
class TopBarModel : public vell::BarModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool inShell READ inShell NOTIFY viewChanged)
    Q_PROPERTY(bool macShell READ macShell NOTIFY viewChanged)
    Q_PROPERTY(QString japaneseFamily READ japaneseFamily CONSTANT)

    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY trackChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY trackChanged)
    Q_PROPERTY(QString title READ title NOTIFY trackChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY trackChanged)
    Q_PROPERTY(QString titleHtml READ titleHtml NOTIFY trackChanged)
    Q_PROPERTY(QString artistHtml READ artistHtml NOTIFY trackChanged)
    Q_PROPERTY(bool showEndDemo READ showEndDemo NOTIFY trackChanged)

    Q_PROPERTY(bool offline READ offline NOTIFY sessionChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY sessionChanged)
    Q_PROPERTY(QString avatarTooltip READ avatarTooltip NOTIFY sessionChanged)

    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY overlayChanged)
    Q_PROPERTY(QString panel READ panel NOTIFY panelChanged)

public:
    explicit TopBarModel(QObject *parent = nullptr);
    ~TopBarModel() override;
    // The catalogs, not the static tr() that Q_OBJECT declares here.
    using BarModel::tr;

    bool inShell() const;
    bool macShell() const;
    QString japaneseFamily() const;

    bool hasTrack() const;
    // The player's name, "Demo", or "nothing playing", in the interface language.
    QString sourceLabel() const;
    QString title() const;
    QString artist() const;
    QString titleHtml() const { return title().toHtmlEscaped(); }
    QString artistHtml() const { return artist().toHtmlEscaped(); }
    bool showEndDemo() const;

    bool offline() const;
    QString avatarLetter() const;
    QString avatarTooltip() const;

    bool overlayVisible() const { return m_overlayVisible; }
    QString panel() const;

    Q_INVOKABLE void endDemo();
    // Asks the backend for the opposite of what it last reported; only inside the shell.
    Q_INVOKABLE void toggleOverlay();
    Q_INVOKABLE void togglePanel(const QString &name);
    // Ends the program (the window menu's quit entry); only inside the shell.
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void trackChanged();
    void sessionChanged();
    void overlayChanged();
    void panelChanged();

protected:
    void attach(Interface *root) override;
    void languageSwitched() override;
    void announce() override;

private:
    void followOverlay();
    void setOverlayVisible(bool visible);

    bool m_overlayVisible = false;
};

} // namespace vell
