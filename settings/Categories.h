#pragma once

#include <QString>
#include <QStringList>

// The largest category list that is read. The exchange's list has 15 categories in about 500
// bytes, and even 10,000 categories of names as long as its own take about 350 KiB. Every line
// costs the program about 260 bytes (the options dialog's list holds an item for it), so that
// with a list of this size made of empty lines, the most lines it can hold, the program holds
// about 170 MiB.
constexpr qint64 MaxCategoryListBytes = 512 * 1024;

// Reads the category list file: one "name=id" line per category, order kept, lines ending
// at CR, LF or both. UTF-8 (a byte-order mark skipped) when the bytes are valid UTF-8,
// windows-1251 otherwise. Throws EError, with the reason where there is one, when the file is
// missing, cannot be read or is larger than MaxCategoryListBytes.
QStringList LoadCategories(const QString &FileName);

// The display name of a category line: the text before its first "=" (empty without "=").
QString CategoryName(const QString &Line);

// The id of a category line: the text after its first "=". A line without "=" has an empty
// name, so its id is the line from its second character on.
QStringView CategoryId(QStringView Line);

// "category_id=" followed by the id of a category line.
QString CategoryKeyOf(const QString &Line);

// The settings key of a category key: its first "=" replaced by "_".
QString CategorySettingsKey(const QString &CategoryKey);
