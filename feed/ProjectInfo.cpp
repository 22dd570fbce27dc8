/*
 * Holds the accepted projects newest first, so an added record moves every earlier one up by one
 * index. Displayed sets the Viewed flag that UnviewedCount and DeleteProjects go by.
 */
#include "feed/ProjectInfo.h"

#include <algorithm>

void TProjectList::Add(std::unique_ptr<TProjectInfo> Project)
{
    FItems.push_front(std::move(Project));
}

int TProjectList::UnviewedCount() const
{
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(),
                      [](const std::unique_ptr<TProjectInfo> &P) { return !P->Viewed; }));
}

void TProjectList::Displayed(int Index, bool OnScreen)
{
    // The range is tested first because At throws for an index outside the deque.
    if (OnScreen && Index >= 0 && Index < Count()) {
        At(Index).Viewed = true;
    }
}

void TProjectList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) {
        return;
    }
    FItems.erase(FItems.begin() + Index);
}

void TProjectList::DeleteProjects(bool OnlyViewed)
{
    if (!OnlyViewed) {
        FItems.clear();
        return;
    }
    // remove_if moves the kept records forward in order; erase then drops the leftover tail.
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(),
                                [](const std::unique_ptr<TProjectInfo> &P) { return P->Viewed; }),
                 FItems.end());
}
