/*
 * Keeps lines, keys and watched flags in parallel lists, where one index means the same category
 * in each. FWatchedCount follows every flag change, so that AnyWatched needs no search. Assign and
 * Clear replace everything inside a model reset, while single and bulk flag changes emit
 * dataChanged for the check marks alone. A click in a view arrives through setData and takes the
 * same path as SetWatched.
 */
#include "settings/CategoryList.h"

#include "settings/Categories.h"

void TCategoryList::Assign(
    const QStringList &Lines,
    const std::function<bool(int Index, const QString &SettingsKey)> &Watched)
{
    // One string for every settings key in turn, so that asking costs no allocation.
    const QStringView SettingsPrefix = u"category_id_";
    QString SettingsKey;
    beginResetModel();
    FLines = Lines;
    FKeys.clear();
    FWatched.clear();
    FWatchedCount = 0;
    FKeys.reserve(Lines.size());
    FWatched.reserve(Lines.size());
    for (int I = 0; I < Lines.size(); ++I) {
        const QString &Line = Lines.at(I);
        FKeys.append(CategoryKeyOf(Line));
        // Emptying by resize keeps the buffer for the next key, as long as the callback holds no
        // copy of the string.
        SettingsKey.resize(0);
        // Must give the same text as CategorySettingsKey of the category's key: "Design=5" gives
        // "category_id_5" both ways.
        SettingsKey.append(SettingsPrefix).append(CategoryId(Line));
        // The callback runs in the middle of the reset, with the lists partly filled, so it must
        // not query this model.
        FWatched.append(Watched(I, SettingsKey));
        FWatchedCount += FWatched.last() ? 1 : 0;
    }
    endResetModel();
}

void TCategoryList::Clear()
{
    beginResetModel();
    FLines.clear();
    FKeys.clear();
    FWatched.clear();
    FWatchedCount = 0;
    endResetModel();
}

bool TCategoryList::IsWatched(int Index) const
{
    return Index >= 0 && Index < FWatched.size() && FWatched.at(Index);
}

void TCategoryList::SetWatched(int Index, bool Watched)
{
    // An unchanged flag has to stop here, or setting it twice would count the category twice.
    if (Index < 0 || Index >= FWatched.size() || FWatched.at(Index) == Watched) {
        return;
    }
    FWatched[Index] = Watched;
    FWatchedCount += Watched ? 1 : -1;
    const QModelIndex Changed = index(Index);
    Q_EMIT dataChanged(Changed, Changed, {Qt::CheckStateRole});
}

void TCategoryList::SetAllWatched(bool Watched)
{
    // Without rows, index(0) and index(-1) below would be invalid.
    if (FWatched.isEmpty()) {
        return;
    }
    FWatched.fill(Watched);
    FWatchedCount = Watched ? Count() : 0;
    Q_EMIT dataChanged(index(0), index(Count() - 1), {Qt::CheckStateRole});
}

int TCategoryList::rowCount(const QModelIndex &Parent) const
{
    // Entries have no children: a valid parent has zero rows.
    return Parent.isValid() ? 0 : Count();
}

QVariant TCategoryList::data(const QModelIndex &Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (Role) {
    case Qt::DisplayRole:
        // Only the entries in view are asked for: the names are not kept.
        return CategoryName(FLines.at(Index.row()));
    case Qt::CheckStateRole:
        return FWatched.at(Index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool TCategoryList::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    if (Role != Qt::CheckStateRole ||
        !checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    // Anything but Checked, a partial check included, counts as not watched.
    SetWatched(Index.row(), Value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TCategoryList::flags(const QModelIndex &Index) const
{
    if (!Index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
