#pragma once

#include "base/Services.h"
#include "feed/AnnouncementHold.h"
#include "feed/Download.h"
#include "feed/FeedReader.h"
#include "feed/ProjectInfo.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The update command and the poll timer that runs it.
class TFeedUpdate : public QObject
{
    Q_OBJECT
public:
    struct TServices
    {
        // The folder of the temporary "~.dat", made when missing; empty, or one that cannot be
        // made or written: the feed is read in memory.
        QString TempFolder;
        // The notification sound, "notify.wav" in the program folder.
        QString SoundFile;
        // The feed's address.
        QString FeedUrl;
        std::function<bool()> IsOnline;
        // Fetches URL into FileName, asking with Validators (none when empty) whether the feed
        // changed; with an empty FileName, into the answer's Body.
        std::function<TDownloadAnswer(const QString &URL, const QString &FileName,
                                      const TValidators &Validators)>
            Download;
        ISoundPlayer *Sound = nullptr;
        // The wall clock in milliseconds since 1970. It dates each reading of the feed (a
        // project dated far beyond it counts as misdated) and reads a Retry-After date.
        std::function<qint64()> Now;
        // A clock in milliseconds that only goes forward at the pace of time, whatever is
        // done to the wall clock, and goes on while the machine sleeps; the pauses run on it.
        std::function<qint64()> Monotonic;
        // A whole number from 0 up to, not including, Bound.
        std::function<qint64(qint64 Bound)> Random;
        // How soon a catch-up poll follows the connection's return or the machine's waking:
        // time for the network to settle.
        int CatchUpDelayMs = 2000;
    };

    // The longest pause the exchange can ask for: the longest poll interval.
    static constexpr qint64 MaxPauseMs = 60 * 60000;
    // The first timed poll after a pause comes at a random moment within this time after it.
    static constexpr qint64 ResumeSpreadMs = 60000;

    TFeedUpdate(TProjectList &Projects, const TCategoryFilter &Filter, TServices Services,
                QObject *Parent = nullptr);

    // Off until the end of the first poll; the interval is set once at start-up.
    QTimer PollTimer;
    // Single-shot: a timed poll ahead of PollTimer's next one, soon after the connection came
    // back or the machine woke, and when a pause that held a poll back ends.
    QTimer CatchUp;
    // Announces new projects (the sound, then ShowProjects) at once, or once the user may be
    // disturbed again.
    TAnnouncementHold Hold;

    // One update: downloads the feed into "~.dat" (or into memory, see TempFolder), reads it,
    // and when projects were added announces them through Hold. The temporary file is removed
    // however it ends. A failed download, or an answer that the feed has not changed, ends it
    // quietly; a feed that cannot be read throws EError. Ignored while another update is still
    // fetching. It asks whatever pause the exchange asked for.
    void UpdateAction();

    // One poll: PollTimer off; unless the exchange asked to wait until later, when online,
    // UpdateAction and then DisplayProject; PollTimer on again whatever happened. Rethrows the
    // update's error.
    void Poll();

    // What CatchUp runs: Poll, dropped while an update runs or while the
    // polls are off (before the first poll ends, during a poll, once stopped).
    void CatchUpTimer();

    // The kernel's network tables changed: when a timed poll found the system offline and it
    // is online now, a catch-up poll follows.
    void ConnectionChanged();
    // The machine woke from sleep: a catch-up poll follows; PollTimer's interval starts afresh
    // with it.
    void Woke();

    // The program ends: no poll or update from now on, and the running download ends at once
    // as a failed one, its temporary file removed.
    void Stop();

    // The next request asks for the whole feed: what the reading keeps has changed (the
    // watched categories), so a feed the server has not changed may hold new projects.
    void ForgetValidators() { FValidators = TValidators(); }

    bool Updating() const { return FUpdating; }
    const TFeedReader &Reader() const { return FReader; }
    // The validators of the last feed read, sent with the next request.
    const TValidators &Validators() const { return FValidators; }
    // The moment (on the services' monotonic clock) before which no timed poll asks; 0 for
    // none.
    qint64 PausedUntil() const { return FPauseUntil; }
    // A timed poll found the system offline, and none has found it online since.
    bool WaitingForConnection() const { return FWaiting; }

Q_SIGNALS:
    // New projects arrived: show the notification window or bring it forward.
    void ShowProjects();
    // Refresh the window's display after a poll.
    void DisplayProject();
    // A timed poll failed with this error text (the timers' own polls report here, since
    // nothing may throw into the event loop).
    void PollFailed(const QString &Message);
    // WaitingForConnection changed: only while it holds is it worth watching the network.
    void WaitingForConnectionChanged(bool Waiting);
    // How an update or a poll ended, for the signs on the tray icon: the feed was read, or
    // the exchange answered that it has not changed; the download failed, the poll found the
    // system offline, or what came was not the feed; the exchange asked to wait WaitMs before
    // the next timed poll.
    void Fetched();
    void FetchFailed();
    void AskedToWait(qint64 WaitMs);

private:
    // The sound and ShowProjects, when Hold says so.
    void Announce();
    // Starts CatchUp to fire in DelayMs, unless it fires sooner already.
    void CatchUpIn(qint64 DelayMs);
    void SetWaiting(bool Waiting);
    // Takes the pause a 429 or 503 answer asks for; true when it asked for one.
    bool NotePause(const TDownloadAnswer &Answer);

    TProjectList &FProjects;
    const TCategoryFilter &FFilter;
    TServices FServices;
    TFeedReader FReader;
    bool FUpdating = false;
    bool FStopped = false;
    TValidators FValidators;
    // The pause, on the monotonic clock: no timed poll before FPauseUntil; once one was held
    // back, the next comes at FResumeAt, a random moment within the minute after, or at
    // PollTimer's if that is sooner.
    qint64 FPauseUntil = 0;
    qint64 FResumeAt = 0;
    bool FWaiting = false;
};
