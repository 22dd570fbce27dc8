#pragma once

#include <QIcon>
#include <QPixmap>

// The program's artwork, drawn in code so it stays sharp at any pixel density.

// The program's icon: the exchange's logo, a white capital initial on a blue tile.
QIcon ProgramIcon();
// The maker's logo of the About box, 250 x 59 logical pixels.
QPixmap MakerLogo(qreal DevicePixelRatio);
