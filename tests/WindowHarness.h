#pragma once

// What the tests of the pop-up share: the program, not started, with no network, whose
// services record what it asks of the desktop, and the projects its pop-up shows.

#include "AppHarness.h"
#include "feed/DateTime.h"
#include "feed/ProjectInfo.h"
#include "settings/IniFile.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// When every project made by Project() was published.
inline const QDateTime Published(QDate(2010, 5, 8), QTime(12, 34, 56));

// A project with all its fields filled, its link and description made from Title.
inline std::unique_ptr<TProjectInfo> Project(const QString &Title)
{
    auto P = std::make_unique<TProjectInfo>();
    P->Title = Title;
    P->Link = QStringLiteral("https://www.tarvolink.example/projects/%1.html").arg(Title);
    P->Description = QStringLiteral("Описание проекта ") + Title;
    P->Category = QStringLiteral("Категория: Веб-программирование");
    P->CategoryKey = QStringLiteral("category_id=7");
    P->Budget = QStringLiteral("Бюджет: 5000 руб.");
    P->Published = DateTimeFromQt(Published);
    return P;
}

// The program kept in a temporary program folder, never online, with services that record
// what it asks of the desktop. A test class takes it as its second base, makes the program
// anew in init() and ends it in cleanup(); Window is its pop-up.
class TWindowBench
{
protected:
    QString ProgramPath() const { return Dir.filePath(QStringLiteral("tarvolink-notify")); }
    QString SettingsPath() const { return SettingsFileName(ProgramPath()); }

    // The services of the program kept in Path.
    TServices ServicesAt(const QString &Path)
    {
        TServices Services;
        Services.ProgramPath = Path;
        Services.Dialogs = &Dialogs;
        Services.Urls = &Urls;
        Services.Sound = &Sound;
        Services.IsOnline = [] { return false; };
        return Services;
    }

    // Forgets the settings file and what was recorded, and makes the program anew.
    void MakeNotifier()
    {
        QFile::remove(SettingsPath());
        Dialogs.Boxes.clear();
        Urls.Opened.clear();
        Sound.Played.clear();
        Errors.Reports.clear();
        Notifier = std::make_unique<TNotifier>(ServicesAt(ProgramPath()));
    }

    // Ends the program; fails the test when anything reached the default error report or an
    // error box.
    void EndNotifier()
    {
        Notifier.reset();
        QVERIFY2(Errors.Reports.isEmpty(), qPrintable(Errors.Reports.join('\n')));
        const QStringList Boxes = Dialogs.ErrorTexts();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
    }

    QTemporaryDir Dir;
    TRecordingDialogs Dialogs;
    TRecordingUrls Urls;
    TRecordingSound Sound;
    TErrorRecorder Errors;
    std::unique_ptr<TNotifier> Notifier;
};
