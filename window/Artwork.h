#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The program's artwork, drawn in code so it stays sharp at any pixel density.

// The program's icon: the exchange's logo, a white capital initial on a blue tile.
QIcon ProgramIcon();
// The maker's logo of the About box, 250 x 59 logical pixels.
QPixmap MakerLogo(qreal DevicePixelRatio);

// The notification window's pictures, each painted to fill Area (logical pixels).

// The exchange's logo of the program icon.
void PaintProgramLogo(QPainter &Painter, const QRectF &Area);
// The drag strip along the window's top edge: dark grey, lighter at the top, with a darker
// border on top, left and right.
void PaintDragStrip(QPainter &Painter, const QRectF &Area);
// The close button on the strip: a white-outlined grey square with a white cross.
void PaintCloseButton(QPainter &Painter, const QRectF &Area);

// The pictures of the window's three buttons: black on transparent.
QIcon PreviousIcon(); // double chevron pointing left, 9 x 9
QIcon NextIcon();     // double chevron pointing right, 9 x 9
QIcon DeleteIcon();   // cross, 10 x 10
