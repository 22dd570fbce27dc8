#include "desktop/Platform.h"

#include <QtGlobal>

#include <cstring>

QByteArray PlatformToChoose(const QByteArray &ChosenPlatform, bool PlatformArgument,
                            const QByteArray &SessionType, const QByteArray &WaylandDisplay,
                            const QByteArray &X11Display)
{
    if (!ChosenPlatform.isEmpty() || PlatformArgument || X11Display.isEmpty()) {
        return {};
    }
    const bool Wayland =
        SessionType.compare("wayland", Qt::CaseInsensitive) == 0 || !WaylandDisplay.isEmpty();
    // Qt tries the platforms of a list in turn: where the X display cannot be reached (a stale
    // DISPLAY or XAUTHORITY), the program runs on the Wayland desktop itself.
    return Wayland ? QByteArray("xcb;wayland") : QByteArray();
}

void PreferX11OnWayland(int argc, char **argv)
{
    bool PlatformArgument = false;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "-platform") == 0 || std::strcmp(argv[I], "--platform") == 0) {
            PlatformArgument = true;
        }
    }
    const QByteArray Platform =
        PlatformToChoose(qgetenv("QT_QPA_PLATFORM"), PlatformArgument, qgetenv("XDG_SESSION_TYPE"),
                         qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    if (!Platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", Platform);
    }
}

bool ProgramPlacesWindows(const QString &PlatformName)
{
    return !PlatformName.startsWith(QLatin1String("wayland"));
}

bool ShowingTakesTheKeyboard(const QString &PlatformName)
{
    return PlatformName.startsWith(QLatin1String("wayland"));
}
