/*
 * Stamps each poll outcome with the clock, records it and brings the tray icon in line. Refresh
 * only arms a timer; its timeout runs Apply, which reads the callbacks afresh and compares the
 * result with what was last shown. StartUpEnded applies at once, without waiting for the event
 * loop.
 */
#include "app/TrayStatusIcon.h"

#include "window/TrayArtwork.h"

#include <QDateTime>
#include <QSystemTrayIcon>

TTrayStatusIcon::TTrayStatusIcon(QSystemTrayIcon *Icon, std::function<qint64()> Now,
                                 QObject *Parent)
    : QObject(Parent), FIcon(Icon), FNow(std::move(Now))
{
    if (!FNow) {
        FNow = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    // A start while the timer is pending restarts it, so several refreshes in a row end in one
    // Apply.
    FApply.setSingleShot(true);
    FApply.setInterval(0);
    connect(&FApply, &QTimer::timeout, this, &TTrayStatusIcon::Apply);
    // The program's icon, drawn as every other state of it; the tooltip names the program.
    FIcon->setIcon(TrayIcon(0, false));
    FToolTip = TrayToolTip(TTrayStatus());
    FIcon->setToolTip(FToolTip);
    // Only the first start's message is ever shown.
    connect(FIcon, &QSystemTrayIcon::messageClicked, this, [this] {
        // Asked again at the click, as a category may have been ticked since the message appeared.
        if (FMessageShown && !IsAnyWatched()) {
            Q_EMIT ChooseCategories();
        }
    });
}

void TTrayStatusIcon::Updated()
{
    FRecord.Updated(FNow());
    Refresh();
}

void TTrayStatusIcon::Failed()
{
    FRecord.Failed(FNow());
    Refresh();
}

void TTrayStatusIcon::AskedToWait(qint64 WaitMs)
{
    FRecord.Paused(FNow() + WaitMs);
    Refresh();
}

void TTrayStatusIcon::Refresh()
{
    FApply.start();
}

void TTrayStatusIcon::Apply()
{
    const TTrayStatus Status = TrayStatusOf(FRecord, Unviewed ? Unviewed() : 0, IsAnyWatched());
    const QString ToolTip = TrayToolTip(Status);
    if (ToolTip != FToolTip) {
        FToolTip = ToolTip;
        FIcon->setToolTip(FToolTip);
    }
    if (Status.AnyWatched != FAnyWatched) {
        // Stored before the signal, so a slot that leads back here finds no change.
        FAnyWatched = Status.AnyWatched;
        Q_EMIT WatchedChanged();
    }
    const QString Badge = BadgeText(Status.Unviewed);
    // Compares the badge's text, not the count: counts with the same text need no new icon.
    if (Badge != FBadge || IsGreyed(Status) != FGreyed) {
        FBadge = Badge;
        FGreyed = IsGreyed(Status);
        FIcon->setIcon(TrayIcon(Status.Unviewed, FGreyed));
    }
}

void TTrayStatusIcon::StartUpEnded()
{
    Apply();
    // Returning here leaves FMessageShown as it was.
    if (FMessageShown || IsAnyWatched() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    FMessageShown = true;
    FIcon->showMessage(ProgramName(),
                       QStringLiteral("Выберите категории проектов: щёлкните здесь или откройте "
                                      "«Настройки» в меню значка."));
}
