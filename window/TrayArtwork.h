#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The tray icon's pictures: the program's icon (window/Artwork.h), greyed while the downloads
// fail, and with the count of new projects on a badge in its lower right corner.

// The count a badge carries: empty for none, "1" to "99", then "99+".
QString BadgeText(int Count);

// The tray icon, Side x Side logical pixels on a screen of Scale device pixels per logical
// pixel: an image of Side x Scale device pixels a side. The badge's digits are drawn on a grid
// of cells of whole pixels, one logical pixel a cell below 32, two from 32 and so on, each
// cell whole device pixels: so they stay sharp, and readable from 16 pixels on. Without count
// and not greyed it is the program's icon.
QImage TrayIconImage(int Count, bool Greyed, int Side, qreal Scale = 1);

// The same as an icon that draws itself at each size it is asked for, square in the middle
// of a place that is not.
QIcon TrayIcon(int Count, bool Greyed);
