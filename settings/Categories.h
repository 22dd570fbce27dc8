#pragma once

#include <QString>
#include <QStringList>

// Reads the category list file: one "name=id" line per category, order kept, lines ending
// at CR, LF or both. UTF-8 (a byte-order mark skipped) when the bytes are valid UTF-8,
// windows-1251 otherwise. Throws EError when the file is missing or cannot be read.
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
