#include "settings/Categories.h"

#include "feed/Error.h"
#include "feed/RegularFile.h"
#include "settings/TextFile.h"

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
    ForEachLine(QStringView(Text),
                [&Lines](QStringView Line, QStringView) { Lines.append(Line.toString()); });
    return Lines;
}

QString CategoryName(const QString &Line)
{
    const qsizetype Equals = Line.indexOf(u'=');
    return Equals < 0 ? QString() : Line.left(Equals);
}

// The id is what follows the name and its "=". A line without "=" has an empty name, so its
// id is taken from the second character on.
QString CategoryKeyOf(const QString &Line)
{
    return QStringLiteral("category_id=") + Line.mid(CategoryName(Line).size() + 1);
}

QString CategorySettingsKey(const QString &CategoryKey)
{
    QString Key = CategoryKey;
    const qsizetype Equals = Key.indexOf(u'=');
    if (Equals >= 0)
        Key[Equals] = u'_';
    return Key;
}
