#include "feed/FeedUpdate.h"

#include "base/Error.h"
#include "feed/Download.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>

#include <time.h>
#include <unistd.h>

namespace {

// The system's clock since boot, sleep included; no one sets it.
qint64 MonotonicMs()
{
    timespec Time{};
    clock_gettime(CLOCK_BOOTTIME, &Time);
    return static_cast<qint64>(Time.tv_sec) * 1000 + Time.tv_nsec / 1000000;
}

} // namespace

TFeedUpdate::TFeedUpdate(TProjectList &Projects, const TCategoryFilter &Filter, TServices Services,
                         QObject *Parent)
    : QObject(Parent), FProjects(Projects), FFilter(Filter), FServices(std::move(Services)),
      FReader([this] { return FServices.Now(); })
{
    if (!FServices.IsOnline) {
        FServices.IsOnline = [] { return IsOnline(); };
    }
    if (!FServices.Download) {
        FServices.Download = [](const QString &URL, const QString &FileName,
                                const TValidators &Validators) {
            return DownloadFeed(URL, FileName, Validators);
        };
    }
    if (!FServices.Now) {
        FServices.Now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    if (!FServices.Monotonic) {
        FServices.Monotonic = [] { return MonotonicMs(); };
    }
    if (!FServices.Random) {
        FServices.Random = [](qint64 Bound) { return QRandomGenerator::global()->bounded(Bound); };
    }
    CatchUp.setSingleShot(true);
    // The poll has already switched the timer on again; the error goes to the report.
    const auto Failed = [this](const QString &Message) { Q_EMIT PollFailed(Message); };
    connect(&PollTimer, &QTimer::timeout, this,
            [this, Failed] { Guarded([this] { Poll(); }, Failed); });
    connect(&CatchUp, &QTimer::timeout, this,
            [this, Failed] { Guarded([this] { CatchUpTimer(); }, Failed); });
    connect(&Hold, &TAnnouncementHold::Announce, this, &TFeedUpdate::Announce);
}

void TFeedUpdate::UpdateAction()
{
    // A second update would download into the same temporary file.
    if (FUpdating || FStopped) {
        return;
    }
    // The feed goes through "~.dat" in the temporary folder; where there is none that the user
    // may write, it is read in memory.
    const QString &TempFolder = FServices.TempFolder;
    const bool InFile = !TempFolder.isEmpty() && QDir().mkpath(TempFolder) &&
                        ::access(QFile::encodeName(TempFolder).constData(), W_OK) == 0;
    const QString TempFile =
        InFile ? QDir(TempFolder).filePath(QStringLiteral("~.dat")) : QString();
    // The download lets other events run: the program may close meanwhile and take this
    // object with it. From then on nothing of it is touched; the file goes all the same.
    const QPointer<TFeedUpdate> Self(this);
    const auto RemoveTempFile = qScopeGuard([&TempFile] {
        if (!TempFile.isEmpty()) {
            QFile::remove(TempFile);
        }
    });

    FUpdating = true;
    const auto Download = FServices.Download;
    const QString FeedUrl = FServices.FeedUrl;
    const TValidators Validators = FValidators;
    TDownloadAnswer Answer;
    {
        const auto Done = qScopeGuard([&Self] {
            if (Self) {
                Self->FUpdating = false;
            }
        });
        Answer = Download(FeedUrl, TempFile, Validators);
    }
    if (!Self) {
        return;
    }
    const bool Paused = NotePause(Answer);
    if (Answer.Result != TDownloadResult::Downloaded) {
        if (Answer.Result == TDownloadResult::NotModified) {
            Q_EMIT Fetched();
        } else if (!Paused) {
            Q_EMIT FetchFailed();
        }
        return;
    }

    // A page that is not the feed (a login page of the network, say) is no feed either.
    auto Unread = qScopeGuard([this] { Q_EMIT FetchFailed(); });
    const int Added = InFile ? FReader.ReadFeed(TempFile, FProjects, FFilter)
                             : FReader.ReadFeedData(Answer.Body, FProjects, FFilter);
    Unread.dismiss();
    // Only a feed that was read counts as known; a 401 page read as a feed is not the feed.
    if (Answer.Status == 200) {
        FValidators = Answer.Validators;
    }
    if (Added != 0) {
        Hold.ProjectsArrived();
    }
    Q_EMIT Fetched();
}

void TFeedUpdate::Announce()
{
    if (FServices.Sound) {
        FServices.Sound->PlaySound(FServices.SoundFile);
    }
    Q_EMIT ShowProjects();
}

bool TFeedUpdate::NotePause(const TDownloadAnswer &Answer)
{
    if (Answer.Status != 429 && Answer.Status != 503) {
        return false;
    }
    // A date is read against the wall clock as the answer comes; the wait it gives runs on
    // the monotonic clock, which no change of the wall clock stretches or cuts short.
    const std::optional<qint64> Wait = RetryAfterMs(Answer.RetryAfter, FServices.Now());
    if (!Wait) {
        return false;
    }
    FPauseUntil = FServices.Monotonic() + std::min(*Wait, MaxPauseMs);
    FResumeAt = FPauseUntil + FServices.Random(ResumeSpreadMs);
    Q_EMIT AskedToWait(std::min(*Wait, MaxPauseMs));
    return true;
}

void TFeedUpdate::Poll()
{
    PollTimer.stop();
    if (FStopped) {
        return;
    }
    const QPointer<TFeedUpdate> Self(this);
    const auto Restart = qScopeGuard([&Self] {
        if (Self && !Self->FStopped) {
            Self->PollTimer.start();
        }
    });
    if (FPauseUntil != 0) {
        const qint64 Now = FServices.Monotonic();
        if (Now < FPauseUntil) {
            // Held back: the poll comes when the pause is over, at a moment of its own so
            // that the copies told to wait do not all come back at once.
            CatchUp.start(static_cast<int>(
                std::clamp<qint64>(FResumeAt - Now, 0, MaxPauseMs + ResumeSpreadMs)));
            return;
        }
        FPauseUntil = 0;
    }
    CatchUp.stop();
    if (!FServices.IsOnline()) {
        SetWaiting(true);
        Q_EMIT FetchFailed();
        return;
    }
    SetWaiting(false);
    UpdateAction();
    if (Self) {
        Q_EMIT DisplayProject();
    }
}

void TFeedUpdate::Stop()
{
    FStopped = true;
    PollTimer.stop();
    CatchUp.stop();
    if (FUpdating) {
        AbortDownloads();
    }
}

void TFeedUpdate::CatchUpTimer()
{
    if (FUpdating || !PollTimer.isActive()) {
        return;
    }
    Poll();
}

void TFeedUpdate::ConnectionChanged()
{
    Guarded([this] {
        if (FWaiting && FServices.IsOnline()) {
            CatchUpIn(FServices.CatchUpDelayMs);
        }
    });
}

void TFeedUpdate::Woke()
{
    CatchUpIn(FServices.CatchUpDelayMs);
}

void TFeedUpdate::CatchUpIn(qint64 DelayMs)
{
    if (!CatchUp.isActive() || CatchUp.remainingTime() > DelayMs) {
        CatchUp.start(static_cast<int>(DelayMs));
    }
}

void TFeedUpdate::SetWaiting(bool Waiting)
{
    if (FWaiting != Waiting) {
        FWaiting = Waiting;
        Q_EMIT WaitingForConnectionChanged(Waiting);
    }
}
