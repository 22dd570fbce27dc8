#include "app/Unit1.h"

void TForm1::CreateWindowControls() {}
void TForm1::ShowProjectsActionExecute() {}
void TForm1::Timer2Timer() {}
void TForm1::SetStayOnTop(bool) {}
QPoint TForm1::ShowPlace() const { return {}; }
QPoint TForm1::SnapToEdges(QPoint Place, QSize, const QRect &) { return Place; }
void TForm1::FormShow() {}
void TForm1::FormHide() {}
void TForm1::showEvent(QShowEvent *Event) { QWidget::showEvent(Event); }
void TForm1::hideEvent(QHideEvent *Event) { QWidget::hideEvent(Event); }
void TForm1::moveEvent(QMoveEvent *Event) { QWidget::moveEvent(Event); }
bool TForm1::eventFilter(QObject *Watched, QEvent *Event) { return QWidget::eventFilter(Watched, Event); }
void TForm1::Image1Click() {}
