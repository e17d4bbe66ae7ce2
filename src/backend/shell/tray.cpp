// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/shell/tray.h"

#include "backend/shell/overlaycontrol.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vell::backend {

using namespace Qt::StringLiterals;

QString lockLabel(const QString &text, const QString &keys)
{
    static const QString placeholder = u"{keys}"_s;
    if (text.contains(placeholder)) {
        QString out = text;
        return out.replace(placeholder, keys);
    }
    return text + u" ("_s + keys + u')';
}

QString Tray::symbolicIconName()
{
    return u"com.orrinmabble.vell-symbolic"_s;
}

bool Tray::panelIsDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QIcon Tray::trayImage()
{
#ifdef Q_OS_MACOS
    QIcon icon(u":/vell/icons/tray.png"_s);
    // A template image: the menu bar recolours it for light and dark bars.
    icon.setIsMask(true);
    return icon;
#else
    // Installed: by name, so that the panel (StatusNotifierItem hosts) draws the symbolic icon
    // in its own text colour.
    const QIcon themed = QIcon::fromTheme(symbolicIconName());
    if (!themed.isNull())
        return themed;
    return drawnImage(panelIsDark(QGuiApplication::palette()));
#endif
}

QIcon Tray::drawnImage(bool forDarkPanel)
{
    const QString resource = u":/vell/icons/tray.png"_s;
    QIcon dark;
    if (QFile::exists(resource)) {
        dark = QIcon(resource);
    } else {
        // A speech balloon with two lyric lines, dark on transparent.
        QPixmap pixmap(44, 44);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0x1a, 0x1a, 0x1a);
        QPainterPath balloon;
        balloon.addRoundedRect(QRectF(4, 6, 36, 26), 7, 7);
        QPainterPath tail;
        tail.moveTo(12, 30);
        tail.lineTo(10, 39);
        tail.lineTo(20, 30);
        tail.closeSubpath();
        p.setPen(QPen(ink, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(balloon.united(tail));
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 15), QPointF(32, 15));
        p.drawLine(QPointF(12, 23), QPointF(26, 23));
        p.end();
        dark = QIcon(pixmap);
    }
    if (!forDarkPanel)
        return dark;
    // The same glyph in a light ink for dark panels.
    QIcon light;
    for (const QSize &size : dark.availableSizes()) {
        QPixmap pixmap = dark.pixmap(size);
        QPainter p(&pixmap);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), QColor(0xf2, 0xf2, 0xf2));
        p.end();
        light.addPixmap(pixmap);
    }
    return light;
}

Tray::Tray(OverlayControl &control, QuitHandler quit, QObject *parent)
    : QObject(parent)
    , m_control(control)
    , m_quit(quit ? std::move(quit) : QuitHandler([] { QCoreApplication::exit(0); }))
    , m_menu(std::make_unique<QMenu>())
{
    auto addItem = [this](const QString &id, const QString &text, bool checkable) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(id);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, [this, id] { handleMenuItem(id); });
        return action;
    };
    m_show = addItem(u"show"_s, u"顯示主視窗"_s, false);
    m_menu->addSeparator();
    m_overlay = addItem(u"overlay"_s, u"桌面歌詞"_s, true);
    m_lock = addItem(u"lock"_s, lockLabel(u"鎖定桌面歌詞（{keys}）"_s), true);
    m_menu->addSeparator();
    m_quitItem = addItem(u"quit"_s, u"結束 Mabble Vell"_s, false);

    applyStatus(m_control.readOverlayStatus());
    connect(&m_control, &OverlayControl::published, this, &Tray::applyStatus);
    if (m_control.trayLabels())
        setLabels(*m_control.trayLabels());
    connect(&m_control, &OverlayControl::trayLabelsChanged, this, &Tray::setLabels);

    m_icon = new QSystemTrayIcon(trayImage(), this);
    m_icon->setObjectName(u"vell"_s);
    m_icon->setToolTip(u"Mabble Vell"_s);
    m_icon->setContextMenu(m_menu.get());
#ifndef Q_OS_MACOS
    // A left click opens the menu too, as a right click does.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger || m_menu->isVisible())
            return;
        const QRect where = m_icon->geometry();
        m_menu->popup(where.isValid() ? where.bottomLeft() : QCursor::pos());
    });
#endif
    m_icon->show();
}

Tray::~Tray()
{
    // The icon refers to the menu: take it down first.
    delete m_icon;
    m_icon = nullptr;
}

bool Tray::hostAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction *Tray::item(const QString &id) const
{
    for (QAction *a : { m_show, m_overlay, m_lock, m_quitItem })
        if (a->objectName() == id)
            return a;
    return nullptr;
}

void Tray::setLabels(const TrayLabels &labels)
{
    // Menus read "&" as a mnemonic marker; the items have none, so it is shown as written.
    auto literal = [](QString text) { return text.replace(u'&', u"&&"_s); };
    m_show->setText(literal(labels.show));
    m_overlay->setText(literal(labels.overlay));
    m_lock->setText(literal(lockLabel(labels.lock)));
    m_quitItem->setText(literal(labels.quit));
}

void Tray::handleMenuItem(const QString &id)
{
    if (id == u"show")
        m_control.showMainWindow();
    else if (id == u"overlay")
        m_control.setOverlayVisible(!m_control.readOverlayStatus().visible);
    else if (id == u"lock")
        m_control.setOverlayLocked(!m_control.locked());
    else if (id == u"quit")
        m_quit();
}

void Tray::applyStatus(const OverlayStatus &status)
{
    m_overlay->setChecked(status.visible);
    m_lock->setChecked(status.locked);
}

} // namespace vell::backend
