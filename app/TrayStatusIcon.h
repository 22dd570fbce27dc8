#pragma once

#include "app/TrayStatus.h"
#include "desktop/TrayIcon.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The tray icon's signs of where things stand: its tooltip, the count of new projects on it
// and its greyed look while the downloads fail, kept current from the polls' outcomes and
// the project list; and the message of a first start with nothing to watch. The icon and the
// tooltip change only when what they show changes; at rest nothing here runs. It works on
// the icon whichever way the desktop shows it (desktop/TrayIcon.h).
class TTrayStatusIcon : public QObject
{
    Q_OBJECT
public:
    // Now is the wall clock in milliseconds since 1970; the system's when null.
    TTrayStatusIcon(TTrayIcon *Icon, std::function<qint64()> Now, QObject *Parent);

    // Read at each refresh: the number of projects not yet viewed (none when null), and
    // whether any category is watched (as if one were when null).
    std::function<int()> Unviewed;
    std::function<bool()> AnyWatched;

    // How a poll ended (the update's signals): the feed was read or had not changed; the
    // download failed, found no connection or brought no feed; the exchange asked to wait
    // WaitMs.
    void Updated();
    void Failed();
    void AskedToWait(qint64 WaitMs);

    // The projects or the watched categories may have changed. The icon follows once the
    // changes of the moment are done, so that a poll that adds projects and then shows one,
    // or a click that ticks every category, changes it once.
    void Refresh();

    // The start-up ended: when no category is watched, a message says what to do, once in
    // the run: at once when a tray holds the icon, otherwise when a tray takes it, if still
    // no category is watched then.
    void StartUpEnded();

    // Whether no category is watched, as far as AnyWatched tells.
    bool NothingWatched() const { return !IsAnyWatched(); }

    // What the icon shows now: the tooltip as one text, a line each.
    QString ToolTip() const { return FToolTip.Text(); }
    QString Badge() const { return FBadge; }
    bool Greyed() const { return FGreyed; }

Q_SIGNALS:
    // The user clicked the first start's message while still no category is watched.
    void ChooseCategories();
    // Whether any category is watched has changed since the icon last showed it.
    void WatchedChanged();

private:
    // Puts the status of this moment on the icon, changing what differs.
    void Apply();
    bool IsAnyWatched() const { return !AnyWatched || AnyWatched(); }
    // Shows the first start's message if it is due and a tray holds the icon.
    void ShowMessageIfDue();

    TTrayIcon *FIcon;
    std::function<qint64()> FNow;
    TPollRecord FRecord;
    QTimer FApply;
    TTrayToolTip FToolTip;
    QString FBadge;
    bool FGreyed = false;
    bool FAnyWatched = true;
    bool FMessageDue = false;
    bool FMessageShown = false;
};
