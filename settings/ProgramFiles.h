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
    // The command that starts the program of a system-wide install, as the build names it.
    QString SystemCommand;
    // Where the install puts the category list and the sound, from the program folder
    // (../../share/tarvolink-notify); empty when they lie beside the program.
    QString DataFromProgram;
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
// The category list and the sound the program comes with lie in its data folder: the
// program folder when the category list lies there (a build's or a copied program folder),
// otherwise the data folder of the install (/usr/share/tarvolink-notify beside
// /usr/lib/tarvolink-notify).
//
// A program folder the user may write (a per-user install, a copied folder) holds
// everything else: the settings file beside the program and the temporary feed file. A
// folder the user may not write (a read-only mount) holds the program and, optionally, a
// settings file with the distributor's defaults; the user's own files then go to the user's
// folders:
//   settings       $XDG_CONFIG_HOME/tarvolink-notify/tarvolink-notify.INI (~/.config/...),
//                  which starts as a copy of the distributor's defaults on its first write
//                  and is read in their place once it exists;
//   category list  $XDG_CONFIG_HOME/tarvolink-notify/categories.txt when the user has one,
//                  otherwise the data folder's;
//   temporary file the program's folder in the user's runtime folder (ProgramRuntimeFolder).
// The program folder of a system-wide install (the build's system folder) is never written,
// whoever runs the program, root included: the user's files lie in the user's folders as
// above. The defaults are then the administrator's, in the first folder of $XDG_CONFIG_DIRS
// (/etc/xdg when unset) that holds tarvolink-notify/tarvolink-notify.INI, never a settings
// file beside the program; the category list after the user's own is the first
// tarvolink-notify/categories.txt there, then the data folder's. Its autostart entry runs
// the install's command rather than the program's path in the package's layout.
// Relative paths in the variables are ignored, as the desktop's conventions ask.
class TProgramFiles
{
public:
    TProgramFiles(const QString &ProgramPath, const TProgramEnvironment &Environment);

    const QString &ProgramFolder() const { return FProgramFolder; }
    // The folder of the category list and the sound the program comes with.
    const QString &DataFolder() const { return FDataFolder; }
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
    // What the autostart entry starts: the command of a system-wide install, otherwise the
    // program's own path.
    const QString &AutostartCommand() const { return FAutostartCommand; }

private:
    QString FProgramFolder;
    QString FDataFolder;
    QString FAutostartCommand;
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

// The user's folder for what lives only while the program runs: the temporary feed file lies
// in it (in ProgramRuntimeFolder). It is $XDG_RUNTIME_DIR when that names an existing folder
// of the user's with the mode 0700 (IsPrivateFolder); otherwise, whether the variable is
// unset, relative, names a missing folder, one open to others or another user's (as su and
// sudo -E leave it), it is CacheFolder.
QString RuntimeFolder(const TProgramEnvironment &Environment);
// The program's folder in the user's cache, $XDG_CACHE_HOME/tarvolink-notify
// (~/.cache/tarvolink-notify): the runtime folder where the system gives none fit for it.
QString CacheFolder(const TProgramEnvironment &Environment);
// Where the program's own runtime files lie: its folder "tarvolink-notify" in the system's
// runtime folder, or the cache folder itself, which is the program's already. Empty when that
// is the cache folder and something other than a private folder of the user's stands there
// (another user's folder, a file, a link): the feed is then read in memory.
QString ProgramRuntimeFolder(const TProgramEnvironment &Environment);

// The folder of the single-instance socket and lock, and the folders passed over on the way.
struct TRuntimeChoice
{
    // Empty when no folder is fit: the program then runs without the guard.
    QString Folder;
    // Each folder tried and refused, in the order tried, with the reason: "$XDG_RUNTIME_DIR
    // /run/user/1000: open to others (mode 0755)".
    QStringList Refused;
};
// The first of $XDG_RUNTIME_DIR and CacheFolder, which is made (or narrowed) private to the
// user on the way, that is a folder of the user's with the mode 0700, that the user may write,
// and whose path Fits leaves room for a socket's name in. One decision, so that two starts in
// the same surroundings always meet; the reasons name what a user can mend: missing, not the
// user's, open to others, not writable, the path too long.
TRuntimeChoice ChooseRuntimeFolder(const TProgramEnvironment &Environment,
                                   const std::function<bool(const QString &Folder)> &Fits);

// A folder of this user's that no one else may enter: owned by the user, mode 0700.
bool IsPrivateFolder(const QString &Folder);
// Makes Folder and the folders above it where missing, and narrows a folder of the user's to
// the mode 0700; true when Folder is then private (a link, another user's folder or a file in
// the way leave it as it is, and false).
bool MakePrivateFolder(const QString &Folder);
