#pragma once

#include "feed/DateTime.h"

#include <QString>

#include <deque>
#include <memory>

// One accepted project, kept in memory only.
struct TProjectInfo
{
    QString Title;
    QString Link;
    QString Description;
    QString Category;
    QString CategoryKey;
    QString Budget;
    TDateTime Published = 0;
    bool Viewed = false;
};

// The accepted projects, newest first. The list owns its records.
class TProjectList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // The records not yet displayed.
    int UnviewedCount() const;
    TProjectInfo &At(int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
    const TProjectInfo &At(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }

    // The display shows the record at Index: it counts as viewed only when the display is on
    // screen. A refresh of a hidden display marks nothing.
    void Displayed(int Index, bool OnScreen);

    // Inserts a record at index 0.
    void Add(std::unique_ptr<TProjectInfo> Project);
    // Removes and frees the record at Index; an index outside the list does nothing.
    void Delete(int Index);
    // Removes and frees every record, or with OnlyViewed only the viewed ones; the others
    // keep their order.
    void DeleteProjects(bool OnlyViewed);

private:
    std::deque<std::unique_ptr<TProjectInfo>> FItems;
};
