// A tiny program that uses one function of one library of the program, the one its build
// names (TN_LINK_ followed by the library's name). It is linked with every part of that
// library and with nothing but what the library declares: a part that needs more than that,
// a library above it or a library that needs this one back, does not link.

#if defined(TN_LINK_tn_base)
#include "base/RegularFile.h"
static bool Works()
{
    return ReadRegularFile(QStringLiteral("/nonexistent/file"), 1).Result == TFileRead::Missing;
}
#elif defined(TN_LINK_tn_feed)
#include "feed/FeedText.h"
static bool Works()
{
    return RssDateToDateTime(QStringLiteral("Sat, 08 May 2010 12:34:56 +0400")) != 0;
}
#elif defined(TN_LINK_tn_net)
#include "feed/Download.h"
static bool Works()
{
    return RetryAfterMs("120", 0) == 120000;
}
#elif defined(TN_LINK_tn_settings)
#include "settings/IniFile.h"
static bool Works()
{
    return SettingsFileName(QStringLiteral("/opt/notifier")) == QStringLiteral("/opt/notifier.INI");
}
#elif defined(TN_LINK_tn_options)
#include "settings/OptionsDialog.h"
static bool Works()
{
    return QByteArray(TOptionsDialog::staticMetaObject.className()) == "TOptionsDialog";
}
#elif defined(TN_LINK_tn_desktop)
#include "desktop/Platform.h"
static bool Works()
{
    return ProgramPlacesWindows(QStringLiteral("xcb")) &&
           !ProgramPlacesWindows(QStringLiteral("wayland"));
}
#elif defined(TN_LINK_tn_window)
#include "window/Placement.h"
static bool Works()
{
    const QRect Screen(0, 0, 100, 100);
    return SnapToEdges(QPoint(5, 5), QSize(10, 10), {Screen, Screen}) == QPoint(0, 0);
}
#elif defined(TN_LINK_tn_about)
#include "about/AboutDialog.h"
static bool Works()
{
    return QByteArray(TAboutDialog::staticMetaObject.className()) == "TAboutDialog";
}
#elif defined(TN_LINK_tn_status)
#include "app/TrayStatus.h"
static bool Works()
{
    return !ProgramName().isEmpty();
}
#elif defined(TN_LINK_tn_app)
#include "app/Program.h"
static bool Works()
{
    return ApplicationTitle(QStringLiteral("/usr/bin/NOTIFIER.bin")) == QStringLiteral("Notifier");
}
#else
#error "No library named: define TN_LINK_ followed by the library's name"
#endif

int main()
{
    return Works() ? 0 : 1;
}
