#pragma once

#include "settings/IniFile.h"

#include <QString>
#include <QStringList>

#include <functional>

// What decides where the program's files lie: whether the program folder is that of a
// system-wide install or may be written, and the user's folders as the environment names
// them. Values are taken as they come (unset is empty); TProgramFiles applies the fallbacks.
struct TProgramEnvironment
{
    // The program folder of a system-wide install, as the build names it; empty for none.
    QString SystemFolder;
    // Whether the user may write into Folder; the system's answer when null.
    std::function<bool(const QString &Folder)> IsWritable;
    QString ConfigHome; // $XDG_CONFIG_HOME
    QString ConfigDirs; // $XDG_CONFIG_DIRS
    QString RuntimeDir; // $XDG_RUNTIME_DIR
    QString CacheHome;  // $XDG_CACHE_HOME
    QString Home;       // $HOME

    // The environment of this process and the build's system folder, with the system's
    // answer to writability.
    static TProgramEnvironment FromSystem();
};

// Where the program at a given path keeps its files.
//
// A program folder the user may write (a per-user install, a copied folder) holds
// everything: the settings file beside the program, the category list, the temporary feed
// file and the sound. A folder the user may not write (a read-only mount) holds the
// program, its category list, its sound and, optionally, a settings file with the
// distributor's defaults; the user's own files then go to the user's folders:
//   settings       $XDG_CONFIG_HOME/tarvolink-notify/tarvolink-notify.INI (~/.config/...),
//                  which starts as a copy of the distributor's defaults on its first write
//                  and is read in their place once it exists;
//   category list  $XDG_CONFIG_HOME/tarvolink-notify/categories.txt when the user has one,
//                  otherwise the program folder's;
//   temporary file $XDG_RUNTIME_DIR/tarvolink-notify (~/.cache/tarvolink-notify when
//                  there is no runtime folder).
// The program folder of a system-wide install (the build's system folder) is never written,
// whoever runs the program, root included: the user's files lie in the user's folders as
// above. The defaults are then the administrator's, in the first folder of $XDG_CONFIG_DIRS
// (/etc/xdg when unset) that holds tarvolink-notify/tarvolink-notify.INI, never a settings
// file beside the program; the category list after the user's own is the first
// tarvolink-notify/categories.txt there, then the program folder's.
// Relative paths in the variables are ignored, as the desktop's conventions ask.
class TProgramFiles
{
public:
    TProgramFiles(const QString &ProgramPath, const TProgramEnvironment &Environment);

    const QString &ProgramFolder() const { return FProgramFolder; }
    // The program folder is that of a system-wide install.
    bool SystemInstall() const { return FSystem; }
    // The program folder may not be written: the user's files lie in the user's folders.
    bool ReadOnlyFolder() const { return FReadOnly; }

    // The settings file the program writes, and reads once it exists.
    const QString &SettingsFile() const { return FSettingsFile; }
    // The settings file read while SettingsFile does not exist and copied on its first
    // write; empty when the settings lie beside the program or an administrator has none.
    const QString &DefaultsFile() const { return FDefaultsFile; }
    // The settings store over both.
    TIniFile Settings() const { return TIniFile(FSettingsFile, FDefaultsFile); }

    // Where a system-wide install looks for an administrator's defaults, most important
    // first; empty for any other program folder.
    const QStringList &AdminFolders() const { return FAdminFolders; }

    // The category list to read, as it stands now.
    QString CategoryList() const;
    // The folder of the temporary feed file; it may not exist yet.
    const QString &TempFolder() const { return FTempFolder; }
    QString SoundFile() const;

private:
    QString FProgramFolder;
    bool FSystem = false;
    bool FReadOnly = false;
    QString FUserFolder;
    QStringList FAdminFolders;
    QString FSettingsFile;
    QString FDefaultsFile;
    QString FTempFolder;
};

// The settings file of the program at ProgramPath in this process's environment: one
// settings file, one running program.
QString ProgramSettingsFile(const QString &ProgramPath);
