#pragma once

#include "settings/IniFile.h"

#include <QString>

// The exchange's address: section "Main", key "Site", scheme and host (and port) without a
// trailing slash.
inline constexpr auto DefaultSite = "https://www.tarvolink.example";

QString SiteAddress(const TIniSnapshot &Ini);
// Site + "/rss/projects.rss".
QString FeedAddress(const QString &Site);
// Site + "/".
QString HomePageAddress(const QString &Site);
