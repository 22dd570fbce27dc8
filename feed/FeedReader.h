#pragma once

#include "feed/DateTime.h"
#include "feed/ProjectFilter.h"
#include "feed/ProjectInfo.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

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
//
// Dates compare as moments in UTC. An item is new when its date is later than that of the
// last accepted project (LastPublished), or the same and its link is not among the projects
// accepted with that date; and it was not accepted before. An item dated more than a day
// after the moment of the reading (a wrong date, a wrong clock) is accepted once but moves
// LastPublished nowhere, so that it holds no later project back.
class TFeedReader
{
public:
    // Items dated further than this after the moment of the reading are accepted without
    // moving LastPublished.
    static constexpr qint64 FutureMarginMs = 24 * 3600 * 1000;

    // Now gives the moment of a reading, in milliseconds since 1970; the system's clock
    // when unset.
    explicit TFeedReader(std::function<qint64()> Now = {});

    // Reads FileName, adds each new project of a watched category that passes the words and
    // budget test to Projects and returns how many were added. Throws EError when the file cannot
    // be read as the exchange's feed; projects accepted before the error stay in the list.
    int ReadFeed(const QString &FileName, TProjectList &Projects, const TCategoryFilter &Filter);

    // The same for a feed already in memory.
    int ReadFeedData(const QByteArray &Data, TProjectList &Projects, const TCategoryFilter &Filter);

    TDateTime LastPublished() const { return FLastPublished; }

private:
    bool IsNew(TDateTime Published, const QString &Link) const;
    void Accepted(TDateTime Published, const QString &Link, TDateTime Horizon);

    std::function<qint64()> FNow;
    TDateTime FLastPublished = 0;
    // The projects accepted with a date of FLastPublished or later, by link and date: several
    // projects posted in the same second are all new, and none of them, nor any project
    // dated beyond the reading's horizon, is added twice. Dates that FLastPublished has
    // passed are dropped after each reading, since the date test alone turns those items
    // away.
    QSet<std::pair<QString, TDateTime>> FAcceptedFromLast;
};
