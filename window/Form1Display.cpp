#include "app/Unit1.h"

void TForm1::DisplayProjectActionExecute() {}
void TForm1::GoToProject(int) {}
void TForm1::SpeedButton1Click() {}
void TForm1::SpeedButton2Click() {}
void TForm1::SpeedButton3Click() {}
void TForm1::Label1Click() {}
void TForm1::TarvolinkImageClick() {}
