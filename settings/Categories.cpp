/*
 * Loads the category list as raw lines and derives from a line, on demand, its name, id and keys.
 * Every split is at the first "=", so a later "=" belongs to the id. LoadCategories checks no
 * line's form, so the other functions accept lines without "=" and empty ones.
 */
#include "settings/Categories.h"

#include "base/Error.h"
#include "base/RegularFile.h"
#include "base/TextFile.h"

#include <QDir>

QStringList LoadCategories(const QString &FileName)
{
    // A pipe or a device in the list's place, or a file larger than any list, counts as a
    // list that cannot be read.
    const TFileBytes File = ReadRegularFile(FileName, MaxCategoryListBytes);
    if (!File.IsRead()) {
        const QString Name = QDir::toNativeSeparators(FileName);
        throw EError(File.Reason.isEmpty()
                         ? QStringLiteral("Не удалось прочитать файл категорий %1").arg(Name)
                         : QStringLiteral("Не удалось прочитать файл категорий %1: %2")
                               .arg(Name, File.Reason));
    }

    const QString Text = DecodeText(File.Bytes);
    QStringList Lines;
    // The line views point into Text, which ends with this function, so each is copied.
    ForEachLine(QStringView(Text),
                [&Lines](QStringView Line, QStringView) { Lines.append(Line.toString()); });
    return Lines;
}

QString CategoryName(const QString &Line)
{
    const qsizetype Equals = Line.indexOf(u'=');
    return Equals < 0 ? QString() : Line.left(Equals);
}

// The result points into the characters of Line and must not outlive them.
QStringView CategoryId(QStringView Line)
{
    const qsizetype Equals = Line.indexOf(u'=');
    // "Design=12" gives "12", "x7" gives "7", and an empty line gives an empty id.
    return Line.mid(Equals < 0 ? 1 : Equals + 1);
}

QString CategoryKeyOf(const QString &Line)
{
    const QStringView Id = CategoryId(Line);
    const QStringView Prefix = u"category_id=";
    QString Key;
    Key.reserve(Prefix.size() + Id.size());
    return Key.append(Prefix).append(Id);
}

QString CategorySettingsKey(const QString &CategoryKey)
{
    QString Key = CategoryKey;
    const qsizetype Equals = Key.indexOf(u'=');
    if (Equals >= 0)
        Key[Equals] = u'_';
    return Key;
}
