/*
 * Passes the TTrayIcon calls on to a QSystemTrayIcon child, which itself holds the icon, menu and
 * visibility. Qt's activation reasons come back as this class's signals, and OnTrayChanged follows
 * straight from Show and Hide, since on the tray here means no more than visible.
 */
#include "desktop/SystemTrayIcon.h"

#include <QCursor>
#include <QSystemTrayIcon>

TSystemTrayIcon::TSystemTrayIcon(QObject *Parent)
    : TTrayIcon(Parent), FIcon(new QSystemTrayIcon(this))
{
    // A double click reports its first click as a click and then itself: it counts once.
    connect(FIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason Reason) {
                if (Reason == QSystemTrayIcon::Trigger) {
                    Q_EMIT Activated();
                } else if (Reason == QSystemTrayIcon::Context) {
                    // Qt's signal carries no position, so the pointer's place at this moment is
                    // used.
                    Q_EMIT ContextMenuRequested(QCursor::pos());
                }
            });
    connect(FIcon, &QSystemTrayIcon::messageClicked, this, &TSystemTrayIcon::MessageClicked);
}

void TSystemTrayIcon::SetIcon(const QIcon &Icon)
{
    FIcon->setIcon(Icon);
}

QIcon TSystemTrayIcon::Icon() const
{
    return FIcon->icon();
}

void TSystemTrayIcon::SetToolTip(const TTrayToolTip &ToolTip)
{
    // Kept whole, because Qt's icon has only the joined text.
    FToolTip = ToolTip;
    FIcon->setToolTip(ToolTip.Text());
}

void TSystemTrayIcon::SetMenu(QMenu *Menu)
{
    FIcon->setContextMenu(Menu);
}

QMenu *TSystemTrayIcon::Menu() const
{
    return FIcon->contextMenu();
}

void TSystemTrayIcon::Show()
{
    // A repeated Show emits nothing.
    if (!FIcon->isVisible()) {
        FIcon->show();
        Q_EMIT OnTrayChanged(true);
    }
}

void TSystemTrayIcon::Hide()
{
    if (FIcon->isVisible()) {
        FIcon->hide();
        Q_EMIT OnTrayChanged(false);
    }
}

bool TSystemTrayIcon::IsVisible() const
{
    return FIcon->isVisible();
}

bool TSystemTrayIcon::ShowMessage(const QString &Title, const QString &Text)
{
    if (!FIcon->isVisible()) {
        return false;
    }
    FIcon->showMessage(Title, Text);
    return true;
}
