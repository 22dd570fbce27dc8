#pragma once

#include "feed/DateTime.h"
#include "feed/ProjectFilter.h"
#include "feed/ProjectInfo.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// What the reading keeps: Keys[i] is "category_id=" followed by the id of category i;
// Watched(i) tells, at the moment of reading, whether category i is watched; ProjectFilter
// gives, at the moment of reading, the words and budget that the projects of watched
// categories must meet (unset: every project is kept).
struct TCategoryFilter
{
    QStringList Keys;
    std::function<bool(int)> Watched;
    std::function<TProjectFilterSettings()> ProjectFilter = nullptr;
};

// Turns a downloaded feed file into new projects at the front of a project list. Remembers
// the date of the last accepted project between readings, so a project is added once.
class TFeedReader
{
public:
    // Reads FileName, adds each new project of a watched category that passes the words and
    // budget test to Projects and returns how many were added. Throws EError when the file cannot
    // be read as the exchange's feed; projects accepted before the error stay in the list.
    int ReadFeed(const QString &FileName, TProjectList &Projects, const TCategoryFilter &Filter);

    // The same for a feed already in memory.
    int ReadFeedData(const QByteArray &Data, TProjectList &Projects, const TCategoryFilter &Filter);

    TDateTime LastPublished() const { return FLastPublished; }

private:
    bool IsNew(TDateTime Published, const QString &Link) const;
    void Accepted(TDateTime Published, const QString &Link);

    TDateTime FLastPublished = 0;
    // Links of the projects accepted with the date FLastPublished: several projects posted in
    // the same second are all new, and none of them is added twice.
    QSet<QString> FLinksAtLastPublished;
};
