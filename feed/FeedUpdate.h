#pragma once

#include "feed/FeedReader.h"
#include "feed/ProjectInfo.h"
#include "feed/SoundPlayer.h"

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
        // The folder of the temporary "~.dat", made when missing.
        QString TempFolder;
        // The notification sound, "notify.wav" in the program folder.
        QString SoundFile;
        // The feed's address.
        QString FeedUrl;
        std::function<bool()> IsOnline;
        std::function<bool(const QString &URL, const QString &FileName)> Download;
        ISoundPlayer *Sound = nullptr;
    };

    TFeedUpdate(TProjectList &Projects, const TCategoryFilter &Filter, TServices Services,
                QObject *Parent = nullptr);

    // Off until the end of the first poll; the interval is set once at start-up.
    QTimer Timer1;

    // One update: downloads the feed into "~.dat", reads it, and when projects were added
    // plays the sound and emits ShowProjects. The temporary file is removed however it
    // ends. A failed download ends it quietly; a feed that cannot be read throws EError.
    // Ignored while another update is still fetching.
    void UpdateAction();

    // One poll: Timer1 off; when online, UpdateAction and then DisplayProject; Timer1 on
    // again whatever happened. Rethrows the update's error.
    void Timer1Timer();

    bool Updating() const { return FUpdating; }
    const TFeedReader &Reader() const { return FReader; }

Q_SIGNALS:
    // New projects arrived: show the notification window or bring it forward.
    void ShowProjects();
    // Refresh the window's display after a poll.
    void DisplayProject();
    // A timed poll failed with this error text (the timer's own polls report here, since
    // nothing may throw into the event loop).
    void PollFailed(const QString &Message);

private:
    TProjectList &FProjects;
    const TCategoryFilter &FFilter;
    TServices FServices;
    TFeedReader FReader;
    bool FUpdating = false;
};
