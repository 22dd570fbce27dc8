/*
 * Folds arrivals during a hold into one flag, which SetHeld turns into a single Announce.
 */
#include "feed/AnnouncementHold.h"

#include <algorithm>

void TAnnouncementHold::SetHeld(TSource Source, bool Held)
{
    FHeld[Index(Source)] = Held;
    if (FPending && !this->Held()) {
        // Cleared before the signal, so a slot that calls back finds nothing pending.
        FPending = false;
        Q_EMIT Announce();
    }
}

bool TAnnouncementHold::Held() const
{
    return std::any_of(FHeld.begin(), FHeld.end(), [](bool H) { return H; });
}

void TAnnouncementHold::ProjectsArrived()
{
    if (Held()) {
        FPending = true;
    } else {
        Q_EMIT Announce();
    }
}

void TAnnouncementHold::Shown()
{
    FPending = false;
}
