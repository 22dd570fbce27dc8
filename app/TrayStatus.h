#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where things stand, at a glance: what the tray icon's tooltip and picture tell. Nothing
// here needs a window; the tray icon (app/TrayStatusIcon.h) shows it.

// How the last poll ended.
enum class TPollOutcome
{
    // No poll has ended yet.
    None,
    // The feed was read, or the exchange answered that it has not changed.
    Updated,
    // The downloads fail: no answer, an error answer, no connection at all, or a page that
    // is not the feed.
    NoConnection,
    // The exchange asked to wait (a 429 or 503 answer with Retry-After): the timed polls are
    // held back.
    Paused,
};

// The polls' outcomes, one after another: keeps the last one with its time. Times are
// milliseconds since 1970 on the wall clock.
class TPollRecord
{
public:
    // A poll ended with the feed read, or unchanged, at At.
    void Updated(qint64 At);
    // A poll failed or found no connection at At. A run of failures keeps the time of its
    // first one.
    void Failed(qint64 At);
    // The exchange asked to wait until Until.
    void Paused(qint64 Until);

    TPollOutcome Outcome() const { return FOutcome; }
    // When the poll ended, when the failures began, or until when to wait; 0 before the
    // first poll ended.
    qint64 Time() const { return FTime; }

private:
    TPollOutcome FOutcome = TPollOutcome::None;
    qint64 FTime = 0;
};

// Everything the tray icon shows.
struct TTrayStatus
{
    TPollOutcome Outcome = TPollOutcome::None;
    // The time of the outcome (see TPollRecord::Time), in local time.
    QDateTime Time;
    // The projects in the list not yet viewed.
    int Unviewed = 0;
    // Whether any category is watched: with none, every poll keeps nothing.
    bool AnyWatched = true;

    friend bool operator==(const TTrayStatus &, const TTrayStatus &) = default;
};

// The status of Record with the given count and watched flag.
TTrayStatus TrayStatusOf(const TPollRecord &Record, int Unviewed, bool AnyWatched);

// The lines of the icon's tooltip below the program's name, one for each thing to tell: the
// last poll's outcome with its time (none before the first poll ended); the number of new
// projects, when there are any; that no category is watched, when none is.
QStringList TrayStatusLines(const TTrayStatus &Status);

// The icon is greyed while the downloads fail.
inline bool IsGreyed(const TTrayStatus &Status)
{
    return Status.Outcome == TPollOutcome::NoConnection;
}

// The program's name, the first line of the tooltip and the title of its tray messages.
QString ProgramName();
