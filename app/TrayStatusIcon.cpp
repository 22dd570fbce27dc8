/*
 * Records each poll outcome at once, but changes the icon later, from a timer. Apply then reads
 * the count and the watched flag through the callbacks and compares the result with what it last
 * put on the icon. The first start's message runs beside this, held back by its own flags.
 */
#include "app/TrayStatusIcon.h"

#include "window/TrayArtwork.h"

#include <QDateTime>

TTrayStatusIcon::TTrayStatusIcon(TTrayIcon *Icon, std::function<qint64()> Now, QObject *Parent)
    : QObject(Parent), FIcon(Icon), FNow(std::move(Now))
{
    if (!FNow) {
        FNow = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    FApply.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop; starting the running timer
    // again leaves one Apply for several refreshes.
    FApply.setInterval(0);
    connect(&FApply, &QTimer::timeout, this, &TTrayStatusIcon::Apply);
    // The program's icon, drawn as every other state of it; the tooltip names the program.
    FIcon->SetIcon(TrayIcon(0, false));
    FToolTip = {ProgramName(), TrayStatusLines(TTrayStatus())};
    FIcon->SetToolTip(FToolTip);
    // Only the first start's message is ever shown.
    connect(FIcon, &TTrayIcon::MessageClicked, this, [this] {
        if (FMessageShown && !IsAnyWatched()) {
            Q_EMIT ChooseCategories();
        }
    });
    connect(FIcon, &TTrayIcon::OnTrayChanged, this, [this](bool OnTray) {
        if (OnTray) {
            ShowMessageIfDue();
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
    // The record keeps the end of the wait: 60000 ms asked for at 12:00 gives 12:01.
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
    const TTrayToolTip ToolTip{ProgramName(), TrayStatusLines(Status)};
    if (ToolTip != FToolTip) {
        FToolTip = ToolTip;
        FIcon->SetToolTip(FToolTip);
    }
    if (Status.AnyWatched != FAnyWatched) {
        FAnyWatched = Status.AnyWatched;
        Q_EMIT WatchedChanged();
    }
    // The badge's text is compared, not the count, so two counts with the same text cause no
    // redraw.
    const QString Badge = BadgeText(Status.Unviewed);
    if (Badge != FBadge || IsGreyed(Status) != FGreyed) {
        FBadge = Badge;
        FGreyed = IsGreyed(Status);
        FIcon->SetIcon(TrayIcon(Status.Unviewed, FGreyed));
    }
}

void TTrayStatusIcon::StartUpEnded()
{
    Apply();
    FMessageDue = true;
    ShowMessageIfDue();
}

void TTrayStatusIcon::ShowMessageIfDue()
{
    if (!FMessageDue || FMessageShown || IsAnyWatched() || !FIcon->OnTray()) {
        return;
    }
    // A false result leaves the message due, and the next time a tray takes the icon it is tried
    // again.
    FMessageShown = FIcon->ShowMessage(
        ProgramName(), QStringLiteral("Выберите категории проектов: щёлкните здесь или откройте "
                                      "«Настройки» в меню значка."));
}
