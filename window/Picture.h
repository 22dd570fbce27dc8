#pragma once

#include <QLabel>

#include <functional>

class QPainter;
class QRectF;

// A picture control whose picture is painted in code on every paint, so that it is drawn
// at the screen's own pixel density. Area is the part of the control the picture fills.
class TPicture : public QLabel
{
public:
    using TPaint = std::function<void(QPainter &, const QRectF &)>;

    TPicture(TPaint Paint, const QRectF &Area, QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    TPaint FPaint;
    QRectF FArea;
};
