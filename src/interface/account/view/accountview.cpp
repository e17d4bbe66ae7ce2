// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/account/view/accountview.h"

#include "core/boundedtext.h"
#include "interface/account/profilestore.h"
#include "interface/account/sessionstore.h"
#include "interface/i18n/translator.h"
#include "interface/settings/settingsstore.h"

namespace vell {

using namespace Qt::StringLiterals;

AccountView::AccountView(QObject *parent)
    : QObject(parent)
{ }

void AccountView::componentComplete()
{
    if (!m_root)
        return;
    connect(m_root->settings(), &SettingsStore::uiLangChanged, this, &AccountView::changed);
    connect(m_root->session(), &SessionStore::changed, this, &AccountView::changed);
    connect(m_root->profile(), &ProfileStore::changed, this, &AccountView::changed);
    // Every opening of the panel loads the profile again.
    m_root->profile()->load();
}

Translator *AccountView::tr() const
{
    return m_root ? m_root->settings()->tr() : nullptr;
}

QString AccountView::name() const
{
    if (!m_root)
        return {};
    QString name = m_root->profile()->displayName();
    if (name.isEmpty())
        name = m_root->session()->displayName();
    return name.isEmpty() ? tr()->t(u"account.member"_s) : bounded::name(name);
}

QString AccountView::email() const
{
    return m_root ? bounded::name(m_root->session()->email()) : QString();
}

QVariantList AccountView::links() const
{
    if (!m_root)
        return {};
    const Deployment &d = m_root->deployment();
    auto link = [this](const char *key, const QUrl &url) {
        return QVariantMap { { u"label"_s, tr()->t(QString::fromLatin1(key)) }, { u"url"_s, url.toString() } };
    };
    return { link("account.appStore", d.appStoreUrl), link("account.googlePlay", d.googlePlayUrl),
        link("account.vellSite", QUrl(d.productSite)), link("account.site", d.accountSite) };
}

void AccountView::open(const QString &url)
{
    if (m_root)
        m_root->bridge()->openExternal(QUrl(url));
}

void AccountView::logout()
{
    if (m_root)
        m_root->session()->logout();
}

} // namespace vell
