// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/i18n/translator.h"
#include "interface/root/interface.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

namespace vell {

// The account panel's view model: who is signed in, the four links, the version, log out.
class AccountView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vell::Interface *root READ root WRITE setRoot REQUIRED)
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QVariantList links READ links NOTIFY changed)
public:
    explicit AccountView(QObject *parent = nullptr);

    Interface *root() const { return m_root; }
    void setRoot(Interface *root)
    {
        m_root = root;
        Q_EMIT changed();
    }
    void classBegin() override { }
    void componentComplete() override;

    Translator *tr() const;
    QString name() const;
    QString email() const;
    // {label, url} for the app stores and the two web sites, in the panel's order.
    QVariantList links() const;

    Q_INVOKABLE void open(const QString &url);
    Q_INVOKABLE void logout();

Q_SIGNALS:
    void changed();

private:
    QPointer<Interface> m_root;
};

} // namespace vell
