// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "interface/account/deeplinkwaiter.h"
#include "interface/account/failure.h"
#include "interface/account/pairing.h"
#include "interface/i18n/translator.h"
#include "interface/root/interface.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <memory>

namespace vell {

// The sign-in screen's view model: which way to sign in is shown, the forms' busy and error
// state, the pairing attempt, the browser flows and the screen's own light or dark look.
class SignInView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(vell::Interface *root READ root WRITE setRoot REQUIRED)
    Q_PROPERTY(vell::Translator *tr READ tr NOTIFY trChanged)
    Q_PROPERTY(QString uiFamily READ uiFamily NOTIFY trChanged)
    Q_PROPERTY(QString uiLang READ uiLang NOTIFY trChanged)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY trChanged)
    Q_PROPERTY(QString uiLangName READ uiLangName NOTIFY trChanged)
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY lookChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY lookChanged)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY lookChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool appleOffered READ appleOffered NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString browserProvider READ browserProvider NOTIFY changed)
    Q_PROPERTY(bool browserFailed READ browserFailed NOTIFY changed)
    Q_PROPERTY(QString browserMessage READ browserMessage NOTIFY changed)
    // The sign-in page's address when no browser could be opened, for the member to copy.
    Q_PROPERTY(QString browserUrl READ browserUrl NOTIFY changed)
    Q_PROPERTY(QString pairingKind READ pairingKind NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingUrl READ pairingUrl NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingCountdown READ pairingCountdown NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingMessage READ pairingMessage NOTIFY pairingChanged)
public:
    explicit SignInView(QObject *parent = nullptr);
    ~SignInView() override;

    Interface *root() const { return m_root; }
    void setRoot(Interface *root);
    void classBegin() override { }
    void componentComplete() override;

    Translator *tr() const;
    QString uiFamily() const;
    QString uiLang() const;
    QVariantList languages() const;
    QString uiLangName() const;
    QString appearance() const { return m_appearance; }
    void setAppearance(const QString &appearance);
    bool dark() const;
    QVariantMap colors() const;

    QString mode() const { return m_mode; }
    bool appleOffered() const { return m_appleOffered; }
    bool busy() const { return m_busy; }
    QString error() const;
    QString browserProvider() const;
    bool browserFailed() const { return m_browserFailure.has_value(); }
    QString browserMessage() const;
    QString browserUrl() const { return m_browserUrl; }
    QString pairingKind() const;
    QString pairingUrl() const;
    QString pairingCode() const;
    QString pairingCountdown() const;
    QString pairingMessage() const;
    PairingStore *pairing() const { return m_pairing.get(); }

    Q_INVOKABLE void setMode(const QString &mode);
    Q_INVOKABLE bool passwordReady(const QString &email, const QString &password) const;
    Q_INVOKABLE bool tokenReady(const QString &token) const;
    Q_INVOKABLE void submitPassword(const QString &email, const QString &password);
    Q_INVOKABLE void submitToken(const QString &token);
    Q_INVOKABLE void retryBrowser();
    Q_INVOKABLE void copyBrowserUrl() const;
    Q_INVOKABLE void newPairing();
    Q_INVOKABLE void setLanguage(const QString &code);

Q_SIGNALS:
    void trChanged();
    void lookChanged();
    void changed();
    void pairingChanged();

private:
    QCoro::Task<> loadConfig();
    QCoro::Task<> runPassword(QString email, QString password);
    QCoro::Task<> runToken(QString token);
    QCoro::Task<> runBrowser(QString provider);
    void leaveMode();
    QString text(const Message &message) const;

    QPointer<Interface> m_root;
    QString m_appearance = QStringLiteral("system");
    QString m_mode = QStringLiteral("home");
    bool m_appleOffered = false;
    bool m_busy = false;
    std::optional<Message> m_error;
    std::optional<Failure> m_browserFailure;
    QString m_browserUrl;
    std::shared_ptr<CancelSignal> m_cancel;
    quint64 m_browserAttempt = 0;
    std::unique_ptr<PairingStore> m_pairing;
    quint64 m_reportedAttempt = 0;
};

} // namespace vell
