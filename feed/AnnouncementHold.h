#pragma once

#include <QObject>

#include <array>

// Decides when new projects are announced (the sound and the pop-up): at once, unless the
// user is not to be disturbed. The desktop says so through any of its sources: its
// do-not-disturb switch, kept by the notification service or in the desktop's settings
// (banners off, or the notification daemon's own switch), or a full-screen window in front.
// While one of them holds, what arrives is kept for later; when the last one lets go,
// everything that arrived meanwhile is announced once. A show of the projects in between (the
// user's own) leaves nothing to announce.
class TAnnouncementHold : public QObject
{
    Q_OBJECT
public:
    enum class TSource
    {
        // The notification service's property Inhibited.
        DoNotDisturb,
        // The desktop's setting that shows no notification banners, read through the
        // desktop's settings portal.
        NoBanners,
        // The same setting where the desktop keeps it, in its own settings store.
        NoBannersSetting,
        // The notification daemon's do-not-disturb switch in the desktop's settings store.
        DaemonDoNotDisturb,
        // The active window is full screen.
        FullScreen,
    };
    static constexpr int SourceCount = 5;

    using QObject::QObject;

    // What Source says now; a source that is absent, or fails, does not hold.
    void SetHeld(TSource Source, bool Held);
    bool IsHeld(TSource Source) const { return FHeld[Index(Source)]; }
    // Some source holds.
    bool Held() const;
    // Projects arrived during the hold and wait to be announced.
    bool Pending() const { return FPending; }

    // New projects arrived: Announce follows at once, or when the hold ends.
    void ProjectsArrived();
    // The projects were shown, whoever asked: what arrived before is no longer news.
    void Shown();

Q_SIGNALS:
    // Play the sound and show the projects.
    void Announce();

private:
    static int Index(TSource Source) { return static_cast<int>(Source); }

    std::array<bool, SourceCount> FHeld{};
    bool FPending = false;
};
