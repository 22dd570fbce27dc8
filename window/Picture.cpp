/*
 * Each paint event runs the stored function in place of QLabel's own painting.
 */
#include "window/Picture.h"

#include <QPainter>

TPicture::TPicture(TPaint Paint, const QRectF &Area, QWidget *Parent)
    : QLabel(Parent), FPaint(std::move(Paint)), FArea(Area)
{}

void TPicture::paintEvent(QPaintEvent *)
{
    QPainter Painter(this);
    FPaint(Painter, FArea);
}
