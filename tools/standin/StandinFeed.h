#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One category of the exchange: its display name and the id its links carry.
struct TStandinCategory
{
    QString Name;
    int Id = 0;
};

// Reads "name=id" lines (UTF-8); lines without a numeric id are skipped.
QList<TStandinCategory> ParseStandinCategories(const QByteArray &Data);

// One project on the stand-in's feed.
struct TStandinProject
{
    int Number = 0;
    QString Title;
    QString Link;
    int CategoryId = 0;
    // A second category link; 0 when the project has one category only.
    int SubCategoryId = 0;
    QString Budget;
    QString Text;
    // The pubDate text as it goes on the feed.
    QString PubDate;
};

// What a caller may fix about a project it adds; everything left empty is made up. A
// made-up project takes an announcement of its category, with that announcement's second
// category unless the caller chose the category.
struct TStandinProjectRequest
{
    std::optional<int> CategoryId;
    std::optional<int> SubCategoryId;
    QString Title;
    QString Link;
    QString Budget;
    QString Text;
    QString PubDate;
};

// The exchange's feed as the stand-in serves it: a list of projects, newest first, made up
// from a fixed set of sample titles and texts so that every run looks the same.
class TStandinFeed
{
public:
    TStandinFeed(QList<TStandinCategory> Categories, QList<int> UsedCategoryIds);

    // The address the feed's links start with, e.g. "http://127.0.0.1:8080".
    void SetSite(const QString &Site) { FSite = Site; }
    const QString &Site() const { return FSite; }

    // Adds Count made-up projects as if they had been posted over the last hours, older
    // than every project already there. Used to fill the feed at start.
    void AddHistory(int Count);
    // Adds one project at the top of the feed, published now (or one second after the
    // newest project when that is not earlier), and returns it.
    const TStandinProject &AddNew(const TStandinProjectRequest &Request = {});
    void Clear();

    const QList<TStandinProject> &Projects() const { return FProjects; }
    const QList<TStandinCategory> &Categories() const { return FCategories; }
    QString CategoryName(int Id) const;

    // The RSS document in windows-1251: ten header elements, then the items newest first.
    QByteArray Rss() const;
    // The document's entity tag, which changes whenever the document does, and the time of
    // its last change (UTC, whole seconds).
    QByteArray ETag() const;
    QDateTime ChangedAt() const { return FChangedAt; }

    // The feed's date format: "Sat, 08 May 2010 12:34:56 +0400".
    static QString RssDate(const QDateTime &Value);

private:
    TStandinProject MakeProject(const TStandinProjectRequest &Request, const QDateTime &Published);
    QString Description(const TStandinProject &Project) const;
    QString CategoryLink(int Id) const;
    bool HasCategory(int Id) const;
    // The projects changed now.
    void Touch();

    QList<TStandinCategory> FCategories;
    QList<int> FUsedIds;
    QString FSite = QStringLiteral("http://127.0.0.1");
    QList<TStandinProject> FProjects;
    // The publication time of the newest and the oldest project on the feed.
    QDateTime FNewest;
    QDateTime FOldest;
    QDateTime FChangedAt;
    int FNextNumber = 12345;
};
