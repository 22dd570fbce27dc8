#include "desktop/Screens.h"

#include <QGuiApplication>
#include <QScreen>

QList<TScreenArea> DesktopScreens()
{
    QList<TScreenArea> Screens;
    const auto All = QGuiApplication::screens();
    for (const QScreen *Screen : All) {
        Screens.append({Screen->geometry(), Screen->availableGeometry()});
    }
    return Screens;
}
