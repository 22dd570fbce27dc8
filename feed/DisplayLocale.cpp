#include "feed/DisplayLocale.h"

#include <QtGlobal>

namespace {

// The locale of dates and times as the C library chooses it: the first of the variables
// that is set and not empty.
QString TimeLocaleName()
{
    for (const char *Name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString Value = qEnvironmentVariable(Name);
        if (!Value.isEmpty()) {
            return Value;
        }
    }
    return {};
}

} // namespace

bool MakesNoRegionalChoice(const QString &LocaleName)
{
    // The name without its character set and modifier: "C.UTF-8" and "C@euro" are "C".
    const QString Language = LocaleName.section(u'.', 0, 0).section(u'@', 0, 0);
    return Language.isEmpty() || Language == u"C" || Language == u"POSIX";
}

QLocale DisplayLocale()
{
    return MakesNoRegionalChoice(TimeLocaleName()) ? QLocale(QLocale::Russian, QLocale::Russia)
                                                   : QLocale();
}
