// SPDX-License-Identifier: GPL-3.0-or-later
#include "interface/main/topbarmodel.h"

#include "core/boundedtext.h"
#include "interface/account/sessionstore.h"
#include "interface/bridge/bridge.h"
#include "interface/main/format.h"
#include "interface/main/typefaces.h"
#include "interface/playback/nowplayingstore.h"
#include "interface/root/interface.h"
#include "interface/settings/settingsstore.h"

namespace vell {

using namespace Qt::StringLiterals;

TopBarModel::TopBarModel(QObject *parent)
    : BarModel(parent)
{ }

TopBarModel::~TopBarModel() = default;

void TopBarModel::attach(Interface *r)
{
    setOverlayVisible(false);
    if (!r)
        return;
    follow(connect(r->nowPlaying(), &NowPlayingStore::changed, this, &TopBarModel::trackChanged));
    follow(connect(r->session(), &SessionStore::changed, this, &TopBarModel::sessionChanged));
    follow(connect(view(), &MainView::panelChanged, this, &TopBarModel::panelChanged));
    followOverlay();
}

void TopBarModel::languageSwitched()
{
    Q_EMIT trackChanged(); // the source label is a catalog text
}

void TopBarModel::announce()
{
    Q_EMIT trackChanged();
    Q_EMIT sessionChanged();
    Q_EMIT panelChanged();
}

void TopBarModel::followOverlay()
{
    Bridge *bridge = root()->bridge();
    if (!bridge->inShell())
        return;
    auto apply = [this](const Json &status) {
        if (status.is_object() && status.contains("visible") && status["visible"].is_boolean())
            setOverlayVisible(status["visible"].get<bool>());
    };
    follow(bridge->listen(u"vell:overlay"_s, this, apply));
    QPointer<TopBarModel> self(this);
    QPointer<MainView> asked(view());
    bridge->callCommand(u"overlay_status"_s).then([self, asked, apply](Reply reply) {
        // An answer about another window's view is not this bar's.
        if (self && reply.ok && self->view() == asked)
            apply(reply.value);
    });
}

void TopBarModel::setOverlayVisible(bool visible)
{
    if (visible == m_overlayVisible)
        return;
    m_overlayVisible = visible;
    Q_EMIT overlayChanged();
}

bool TopBarModel::inShell() const
{
    return root() && root()->inShell();
}

bool TopBarModel::macShell() const
{
    return inShell() && Bridge::onMac();
}

QString TopBarModel::japaneseFamily() const
{
    return u"Zen Kaku Gothic New"_s;
}

bool TopBarModel::hasTrack() const
{
    return root() && root()->nowPlaying()->state().track.has_value();
}

QString TopBarModel::sourceLabel() const
{
    if (!root())
        return {};
    const auto &track = root()->nowPlaying()->state().track;
    if (!track)
        return tr()->t(u"top.nothingPlaying"_s);
    // The player's own name where the backend knows it (MPRIS Identity: "mpv", "Rhythmbox").
    if (track->source != u"demo" && !track->player.isEmpty())
        return track->player;
    if (track->source == u"music")
        return u"Apple Music"_s;
    if (track->source == u"spotify")
        return u"Spotify"_s;
    return tr()->t(u"top.sourceDemo"_s);
}

QString TopBarModel::title() const
{
    if (!root())
        return {};
    const auto &track = root()->nowPlaying()->state().track;
    return track ? track->title : QString();
}

QString TopBarModel::artist() const
{
    if (!root())
        return {};
    const auto &track = root()->nowPlaying()->state().track;
    return track ? track->artist : QString();
}

bool TopBarModel::showEndDemo() const
{
    return root() && root()->nowPlaying()->state().demo;
}

bool TopBarModel::offline() const
{
    return root() && root()->session()->offline();
}

QString TopBarModel::avatarLetter() const
{
    if (!root())
        return format::avatarLetter({}, {});
    return format::avatarLetter(root()->session()->displayName(), root()->session()->email());
}

QString TopBarModel::avatarTooltip() const
{
    return root() ? bounded::name(root()->session()->email()) : QString();
}

QString TopBarModel::panel() const
{
    return view() ? view()->panel() : QString();
}

void TopBarModel::endDemo()
{
    if (root())
        root()->nowPlaying()->setDemo(false);
}

void TopBarModel::toggleOverlay()
{
    if (!inShell())
        return;
    Json args = Json::object();
    args["visible"] = !m_overlayVisible;
    root()->bridge()->callCommand(u"overlay_set_visible"_s, std::move(args));
}

void TopBarModel::togglePanel(const QString &name)
{
    if (view())
        view()->togglePanel(name);
}

void TopBarModel::quit()
{
    if (inShell())
        root()->bridge()->callCommand(u"app_quit"_s);
}

} // namespace vell
