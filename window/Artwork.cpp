#include "window/Artwork.h"

QIcon ProgramIcon()
{
    return {};
}

QPixmap MakerLogo(qreal DevicePixelRatio)
{
    QPixmap Logo(250, 59);
    Logo.setDevicePixelRatio(DevicePixelRatio);
    return Logo;
}
