// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/main/mainview.h"
#include "interface/settings/themepalette.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

namespace vell {

// What the window's bar models share: the window's view model they attach to, the look they read
// (palette, catalogs, interface font) and the connections they hold while attached. A bar re-reads
// everything when it attaches to another view and drops what it followed before.
class BarModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // The window's view model: where the bar finds the stores and the open panel.
    Q_PROPERTY(vell::MainView *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(vell::ThemePalette *palette READ palette NOTIFY viewChanged)
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY languageChanged)
    Q_PROPERTY(QString uiFamily READ uiFamily NOTIFY languageChanged)

public:
    explicit BarModel(QObject *parent = nullptr);
    ~BarModel() override;

    MainView *view() const { return m_view; }
    void setView(MainView *view);

    ThemePalette *palette() const;
    Translator *tr() const;
    QString uiFamily() const;

Q_SIGNALS:
    void viewChanged();
    void languageChanged();

protected:
    Interface *root() const;
    // Called with the connections of the previous view dropped: follow what the bar shows (through
    // `follow`) and bring its own state to the new view; `root` is null without a view.
    virtual void attach(Interface *root) = 0;
    // After the interface language changed (languageChanged is sent already): catalog texts that
    // other signals announce.
    virtual void languageSwitched() { }
    // After attaching: every signal of the bar's own, so that bindings read the new view.
    virtual void announce() = 0;
    void follow(const QMetaObject::Connection &connection) { m_connections << connection; }

private:
    QPointer<MainView> m_view;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace vell
