#pragma once

// What the window benchmarks share: services for the program kept in a temporary program
// folder, never online, that answer every dialog at once and play nothing.

#include "app/Notifier.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

class TBenchDialogs : public IDialogs
{
public:
    void ShowError(const QString &Text, const QString &Caption) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(Caption), qPrintable(Text));
    }
    bool AskYesNo(QWidget *, const QString &, const QString &) override { return true; }
    // The dialog closes as soon as it is shown.
    void ExecModal(QDialog *) override {}
};

class TBenchUrls : public IUrlOpener
{
public:
    bool OpenUrl(const QUrl &) override { return true; }
};

class TBenchSound : public ISoundPlayer
{
public:
    void PlaySound(const QString &) override {}
};

class TBenchWindow
{
    static bool WriteFile(const QString &Name, const QByteArray &Bytes)
    {
        QFile File(Name);
        return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
    }

public:
    TBenchWindow()
    {
        Services.ProgramPath = Folder.filePath(QStringLiteral("tarvolink-notify"));
        Services.Dialogs = &Dialogs;
        Services.Urls = &Urls;
        Services.Sound = &Sound;
        Services.IsOnline = [] { return false; };
    }

    QString FilePath(const QString &Name) const { return Folder.filePath(Name); }

    // A category list of Count categories and settings that watch every other one.
    void WriteCategories(int Count) const
    {
        QByteArray List;
        QByteArray Ini = "[Options]\nRefresh=5\n";
        for (int I = 0; I < Count; ++I) {
            List +=
                "Категория " + QByteArray::number(I) + '=' + QByteArray::number(1000 + I) + '\n';
            if (I % 2 == 0) {
                Ini += "category_id_" + QByteArray::number(1000 + I) + "=1\n";
            }
        }
        if (!WriteFile(FilePath(QStringLiteral("categories.txt")), List) ||
            !WriteFile(FilePath(QStringLiteral("tarvolink-notify.INI")), Ini)) {
            std::fprintf(stderr, "cannot write the program folder\n");
            std::exit(1);
        }
    }

    QTemporaryDir Folder;
    TBenchDialogs Dialogs;
    TBenchUrls Urls;
    TBenchSound Sound;
    TServices Services;
};

// Milliseconds that Body takes.
template <typename F> double MsOf(F &&Body)
{
    QElapsedTimer Clock;
    Clock.start();
    Body();
    return static_cast<double>(Clock.nsecsElapsed()) / 1e6;
}

// A benchmark's application: on Qt's offscreen platform unless the environment names a
// screen. With "--quick" on the command line, each figure is measured once and the largest
// cases may be left out.
class TBenchApplication : public QApplication
{
public:
    TBenchApplication(int &Argc, char **Argv)
        : QApplication(OffscreenWithoutScreen(Argc), Argv),
          Quick(Argc > 1 && std::strcmp(Argv[1], "--quick") == 0)
    {}

    const bool Quick;

private:
    static int &OffscreenWithoutScreen(int &Argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return Argc;
    }
};
