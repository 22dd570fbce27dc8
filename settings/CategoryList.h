#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include <functional>

// The categories of the category list with their watched flags: for each line of the list
// (settings/Categories.h) its display name, its key ("category_id=" and the id) and whether it
// is watched, in the list's order. The options dialog shows it as a check list, one entry
// with a check mark for each category; the feed reading asks it, at the moment it reads,
// which categories are watched. Filling it costs one pass over the categories, whatever their
// number, and the view learns of it at once.
class TCategoryList : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Puts Lines, the lines of the category list, in place of the categories; Watched(I,
    // SettingsKey) tells whether category I, whose flag the settings keep under SettingsKey
    // ("category_id_" and the id), is watched.
    void Assign(const QStringList &Lines,
                const std::function<bool(int Index, const QString &SettingsKey)> &Watched);
    // No categories.
    void Clear();

    int Count() const { return static_cast<int>(FLines.size()); }
    const QStringList &Lines() const { return FLines; }
    const QStringList &Keys() const { return FKeys; }
    // Whether category Index is watched; false outside the list.
    bool IsWatched(int Index) const;
    // Whether any category is watched.
    bool AnyWatched() const { return FWatchedCount > 0; }
    void SetWatched(int Index, bool Watched);
    // Every category watched, or none.
    void SetAllWatched(bool Watched);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;

private:
    QStringList FLines;
    QStringList FKeys;
    QList<bool> FWatched;
    int FWatchedCount = 0;
};
