// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/barmodel.h"

#include "interface/main/typefaces.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"

namespace vell {

BarModel::BarModel(QObject *parent)
    : QObject(parent)
{ }

BarModel::~BarModel() = default;

Interface *BarModel::root() const
{
    return m_view ? m_view->root() : nullptr;
}

void BarModel::setView(MainView *view)
{
    if (view == m_view)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_view = view;
    Interface *r = root();
    if (r) {
        follow(connect(r->settings(), &SettingsStore::uiLangChanged, this, [this] {
            Q_EMIT languageChanged();
            languageSwitched();
        }));
    }
    attach(r);
    Q_EMIT viewChanged();
    Q_EMIT languageChanged();
    announce();
}

ThemePalette *BarModel::palette() const
{
    return root() ? root()->settings()->palette() : nullptr;
}

Translator *BarModel::tr() const
{
    return root() ? root()->settings()->tr() : nullptr;
}

QString BarModel::uiFamily() const
{
    return typefaces::ui(root() ? root()->settings() : nullptr);
}

} // namespace vell
