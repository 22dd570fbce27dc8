/*
 * Turns the configured site into the feed and home page addresses, cutting trailing slashes before
 * a path is joined.
 */
#include "settings/Site.h"

namespace {

// The address without the slashes at its end, so that "/..." can follow it.
QString WithoutTrailingSlash(const QString &Site)
{
    qsizetype End = Site.size();
    while (End > 0 && Site[End - 1] == u'/')
        --End;
    return Site.left(End);
}

} // namespace

QString SiteAddress(const TIniSnapshot &Ini)
{
    const QString Site = WithoutTrailingSlash(Ini.ReadString(
        QStringLiteral("Main"), QStringLiteral("Site"), QString::fromLatin1(DefaultSite)));
    // A value of slashes alone, such as "//", is cut to empty and so also gives the default.
    return Site.isEmpty() ? QString::fromLatin1(DefaultSite) : Site;
}

QString FeedAddress(const QString &Site)
{
    return WithoutTrailingSlash(Site) + QStringLiteral("/rss/projects.rss");
}

QString HomePageAddress(const QString &Site)
{
    // Exactly one slash ends the result, whether Site came with none or several.
    return WithoutTrailingSlash(Site) + u'/';
}
