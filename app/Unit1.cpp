#include "app/Unit1.h"

#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

TForm1::TForm1(TServices Services, QWidget *Parent)
    : QWidget(Parent), FServices(std::move(Services))
{
    CreateWindowControls();
    CreateActions();
    CreateTrayIcon();
}

TForm1::~TForm1()
{
    ReleaseData();
}

QString TForm1::ProgramFolder() const
{
    return QFileInfo(FServices.ProgramPath).absolutePath();
}

QString TForm1::SettingsFile() const
{
    return SettingsFileName(FServices.ProgramPath);
}

void TForm1::CreateActions() {}

void TForm1::CreateTrayIcon() {}

bool TForm1::FormCreate()
{
    return true;
}

void TForm1::ReleaseData() {}

void TForm1::DeleteProjects(bool OnlyViewed)
{
    Projects.DeleteProjects(OnlyViewed);
    DisplayProjectActionExecute();
}

void TForm1::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
}
