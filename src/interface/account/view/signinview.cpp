// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/view/signinview.h"

#include "core/boundedtext.h"
#include "interface/account/browserflows.h"
#include "interface/account/errorreports.h"
#include "interface/account/serviceclient.h"
#include "interface/account/sessionstore.h"
#include "interface/i18n/translator.h"
#include "interface/settings/settingsstore.h"
#include "interface/settings/systemlook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace vell {

using namespace Qt::StringLiterals;

SignInView::SignInView(QObject *parent)
    : QObject(parent)
{ }

SignInView::~SignInView()
{
    if (m_cancel)
        m_cancel->fire();
}

void SignInView::setRoot(Interface *root)
{
    m_root = root;
    Q_EMIT trChanged();
    Q_EMIT changed();
}

void SignInView::componentComplete()
{
    if (!m_root)
        return;
    connect(m_root->settings(), &SettingsStore::uiLangChanged, this, [this] {
        Q_EMIT trChanged();
        Q_EMIT changed();
        Q_EMIT pairingChanged();
    });
    m_pairing = std::make_unique<PairingStore>(m_root->service(), m_root->session(), m_root->bridge());
    m_pairing->setPreviewDeviceName([this] { return tr()->t(u"login.browserDevice"_s); });
    connect(m_pairing.get(), &PairingStore::changed, this, &SignInView::pairingChanged);
    connect(m_pairing.get(), &PairingStore::changed, this, [this] {
        const auto &s = m_pairing->state();
        if (s.kind == u"error" && s.error == u"failed" && s.attempt != m_reportedAttempt) {
            m_reportedAttempt = s.attempt;
            m_root->reports()->capture(u"PairingError"_s, u"device pairing could not start"_s);
        }
    });
    connect(m_root->browserFlows(), &BrowserFlows::browserUnavailable, this, [this](const QUrl &url) {
        if (m_mode != u"google" && m_mode != u"apple")
            return;
        m_browserUrl = url.toString(QUrl::FullyEncoded);
        Q_EMIT changed();
    });
    loadConfig();
}

Translator *SignInView::tr() const
{
    return m_root ? m_root->settings()->tr() : nullptr;
}

QString SignInView::uiFamily() const
{
    return u"Geist Variable"_s;
}

QString SignInView::uiLang() const
{
    return m_root ? m_root->settings()->uiLang() : QString();
}

QVariantList SignInView::languages() const
{
    return m_root ? m_root->settings()->uiLanguages() : QVariantList();
}

QString SignInView::uiLangName() const
{
    for (const QVariant &entry : languages())
        if (entry.toMap().value(u"code"_s).toString() == uiLang())
            return entry.toMap().value(u"name"_s).toString();
    return uiLang();
}

void SignInView::setLanguage(const QString &code)
{
    if (m_root)
        m_root->settings()->set(u"uiLang"_s, code);
}

void SignInView::setAppearance(const QString &appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    Q_EMIT lookChanged();
}

bool SignInView::dark() const
{
    if (m_appearance == u"dark")
        return true;
    if (m_appearance == u"light")
        return false;
    // The system's, not the palette a lyric theme has put over the application's.
    return systemlook::dark();
}

QVariantMap SignInView::colors() const
{
    const bool d = dark();
    auto c = [d](const char *light, const char *darkColor) { return QColor(QLatin1String(d ? darkColor : light)); };
    return {
        { u"ground"_s, c("#FFFFFF", "#09090B") },
        { u"text"_s, c("#18181B", "#F4F4F5") },
        { u"field"_s, c("#F4F4F5", "#18181B") },
        { u"muted"_s, c("#71717A", "#A1A1AA") },
        { u"line"_s, c("#E4E4E7", "#27272A") },
        { u"filled"_s, c("#18181B", "#F4F4F5") },
        { u"onFilled"_s, c("#FFFFFF", "#09090B") },
        { u"error"_s, c("#DC2626", "#F87171") },
    };
}

QString SignInView::text(const Message &message) const
{
    return tr() ? tr()->t(message.key, message.values) : message.key;
}

QString SignInView::error() const
{
    return m_error ? bounded::message(text(*m_error)) : QString();
}

void SignInView::leaveMode()
{
    // Leaving a mode ends what runs there; its late answers are dropped.
    if (m_cancel) {
        m_cancel->fire();
        m_cancel.reset();
    }
    ++m_browserAttempt;
    m_browserFailure.reset();
    m_browserUrl.clear();
    if (m_pairing)
        m_pairing->stop();
    m_error.reset();
}

void SignInView::setMode(const QString &mode)
{
    if (mode == m_mode)
        return;
    leaveMode();
    m_mode = mode;
    m_busy = false;
    Q_EMIT changed();
    if (mode == u"qr")
        m_pairing->start();
    else if (mode == u"google" || mode == u"apple")
        runBrowser(mode);
}

QCoro::Task<> SignInView::loadConfig()
{
    QPointer<SignInView> self(this);
    const Result<Json> config = co_await m_root->service()->config();
    if (!self)
        co_return;
    const Json &value = config ? config.value() : Json(nullptr);
    // Any failure hides the button.
    m_appleOffered = ServiceClient::appleSignInOffered(value);
    Q_EMIT changed();
}

bool SignInView::passwordReady(const QString &email, const QString &password) const
{
    return !email.trimmed().isEmpty() && !password.isEmpty() && !m_busy;
}

bool SignInView::tokenReady(const QString &token) const
{
    return !token.trimmed().isEmpty() && !m_busy;
}

void SignInView::submitPassword(const QString &email, const QString &password)
{
    if (!passwordReady(email, password))
        return;
    runPassword(email, password);
}

void SignInView::submitToken(const QString &token)
{
    if (!tokenReady(token))
        return;
    runToken(token);
}

QCoro::Task<> SignInView::runPassword(QString email, QString password)
{
    m_error.reset();
    m_busy = true;
    Q_EMIT changed();
    QPointer<SignInView> self(this);
    const Result<Done> done = co_await m_root->session()->login(email, password);
    if (!self)
        co_return;
    m_busy = false;
    if (!done)
        m_error = SessionStore::passwordMessage(done.failure());
    Q_EMIT changed();
}

QCoro::Task<> SignInView::runToken(QString token)
{
    m_error.reset();
    m_busy = true;
    Q_EMIT changed();
    QPointer<SignInView> self(this);
    const Result<Done> done = co_await m_root->session()->loginWithToken(token);
    if (!self)
        co_return;
    m_busy = false;
    if (!done)
        m_error = SessionStore::tokenMessage(done.failure());
    Q_EMIT changed();
}

void SignInView::retryBrowser()
{
    if (m_mode != u"google" && m_mode != u"apple")
        return;
    leaveMode();
    Q_EMIT changed();
    runBrowser(m_mode);
}

QCoro::Task<> SignInView::runBrowser(QString provider)
{
    const quint64 attempt = ++m_browserAttempt;
    m_cancel = std::make_shared<CancelSignal>();
    const auto cancel = m_cancel;
    QPointer<SignInView> self(this);
    BrowserFlows *flows = m_root->browserFlows();
    Result<AuthResult> auth;
    if (provider == u"google")
        auth = co_await flows->google(cancel);
    else
        auth = co_await flows->apple(cancel);
    if (!self || attempt != m_browserAttempt || cancel->fired())
        co_return; // left or restarted: nothing is shown
    if (auth) {
        const Result<Done> adopted = co_await m_root->session()->adopt(std::move(auth.value()));
        if (!self || attempt != m_browserAttempt)
            co_return;
        if (adopted)
            co_return;
        m_browserFailure = adopted.failure();
    } else {
        m_browserFailure = auth.failure();
    }
    // What the member sees is the screen's message; an unexpected kind of failure is reported.
    if (m_browserFailure->kind == Failure::Kind::Other && !m_browserFailure->text)
        m_root->reports()->capture(u"SignInError"_s, provider + u": "_s + m_browserFailure->message);
    Q_EMIT changed();
}

QString SignInView::browserProvider() const
{
    return m_mode == u"apple" ? u"Apple"_s : u"Google"_s;
}

void SignInView::copyBrowserUrl() const
{
    if (!m_browserUrl.isEmpty())
        QGuiApplication::clipboard()->setText(m_browserUrl);
}

QString SignInView::browserMessage() const
{
    if (!m_browserFailure)
        return m_browserUrl.isEmpty() ? QString() : text({ u"login.browserNoOpen"_s, {} });
    const Failure &f = *m_browserFailure;
    if (auto keyring = SessionStore::keyringMessage(f))
        return text(*keyring);
    if (f.isDeepLink())
        return text({ f.message == u"timeout" ? u"login.browserTimeout"_s : u"login.browserCancelled"_s, {} });
    if (f.isNetwork())
        return text({ u"common.network"_s, {} });
    if (f.text)
        return text(*f.text);
    // A provider's own words, cut: they come from outside.
    if (!f.message.isEmpty())
        return bounded::message(f.message);
    return text({ u"login.providerFailed"_s, { { u"provider"_s, browserProvider() } } });
}

QString SignInView::pairingKind() const
{
    return m_pairing ? m_pairing->kind() : QString();
}

QString SignInView::pairingUrl() const
{
    return m_pairing ? m_pairing->url() : QString();
}

QString SignInView::pairingCode() const
{
    return m_pairing ? m_pairing->code() : QString();
}

QString SignInView::pairingCountdown() const
{
    return m_pairing ? formatCountdown(m_pairing->secondsLeft()) : QString();
}

QString SignInView::pairingMessage() const
{
    if (!m_pairing)
        return {};
    const QString kind = m_pairing->kind();
    if (kind == u"expired")
        return text({ u"login.qrExpired"_s, {} });
    if (kind == u"denied")
        return text({ u"login.qrDenied"_s, {} });
    if (kind == u"error") {
        const QString error = m_pairing->error();
        if (error == u"network")
            return text({ u"common.network"_s, {} });
        if (error == u"noKeyring")
            return text({ u"login.errNoKeyring"_s, {} });
        if (error == u"keyring")
            return text({ u"login.errKeyring"_s, {} });
        if (error == u"signIn")
            return text({ u"login.errGeneric"_s, {} });
        return text({ u"login.qrFailed"_s, {} });
    }
    return {};
}

void SignInView::newPairing()
{
    if (m_pairing)
        m_pairing->start();
}

} // namespace vell
