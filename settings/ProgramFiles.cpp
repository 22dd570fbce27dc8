#include "settings/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

const QString UserFolderName = QStringLiteral("tarvolink-notify");
const QString UserSettingsName = QStringLiteral("tarvolink-notify.INI");
const QString CategoryListName = QStringLiteral("categories.txt");
const QString SoundName = QStringLiteral("notify.wav");

// access() asks the kernel, so a read-only mount counts as well as the permissions, for
// root too.
bool FolderWritable(const QString &Folder)
{
    return ::access(QFile::encodeName(Folder).constData(), W_OK) == 0;
}

// A variable's folder when it names an absolute one, otherwise the fallback under the home.
QString FolderOr(const QString &Value, const QString &Home, const QString &Fallback)
{
    if (QDir::isAbsolutePath(Value)) {
        return QDir::cleanPath(Value);
    }
    return QDir::cleanPath(Home + u'/' + Fallback);
}

QString Variable(const char *Name)
{
    return QFile::decodeName(qgetenv(Name));
}

// Whether Folder is the folder Named, also when Named goes through a link (the program's
// folder comes from the system without links).
bool IsFolder(const QString &Folder, const QString &Named)
{
    if (Named.isEmpty()) {
        return false;
    }
    const QString Canonical = QFileInfo(Named).canonicalFilePath();
    return Folder == QDir::cleanPath(Named) || (!Canonical.isEmpty() && Folder == Canonical);
}

// The program's folders under the absolute folders of a colon-separated list, in its order;
// under /etc/xdg when the list names none.
QStringList AdminFoldersOf(const QString &ConfigDirs)
{
    QStringList Folders;
    for (const QString &Folder : ConfigDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(Folder)) {
            Folders << QDir::cleanPath(Folder) + u'/' + UserFolderName;
        }
    }
    if (Folders.isEmpty()) {
        Folders << QStringLiteral("/etc/xdg/") + UserFolderName;
    }
    return Folders;
}

// The file Name in the first of Folders that holds one; empty when none does.
QString FirstWith(const QStringList &Folders, const QString &Name)
{
    for (const QString &Folder : Folders) {
        const QString File = Folder + u'/' + Name;
        if (QFileInfo::exists(File)) {
            return File;
        }
    }
    return {};
}

} // namespace

TProgramEnvironment TProgramEnvironment::FromSystem()
{
    TProgramEnvironment Environment;
    Environment.SystemFolder = QString::fromUtf8(TN_SYSTEM_PROGRAM_DIR);
    Environment.ConfigHome = Variable("XDG_CONFIG_HOME");
    Environment.ConfigDirs = Variable("XDG_CONFIG_DIRS");
    Environment.RuntimeDir = Variable("XDG_RUNTIME_DIR");
    Environment.CacheHome = Variable("XDG_CACHE_HOME");
    Environment.Home = Variable("HOME");
    return Environment;
}

TProgramFiles::TProgramFiles(const QString &ProgramPath, const TProgramEnvironment &Environment)
    : FProgramFolder(QFileInfo(ProgramPath).absolutePath())
{
    // A system-wide install is never its own settings folder, even where the folder could
    // be written (by root): the build says so, not the permissions.
    FSystem = IsFolder(FProgramFolder, Environment.SystemFolder);
    const auto IsWritable = Environment.IsWritable ? Environment.IsWritable : FolderWritable;
    FReadOnly = FSystem || !IsWritable(FProgramFolder);
    if (!FReadOnly) {
        FSettingsFile = SettingsFileName(ProgramPath);
        FTempFolder = FProgramFolder;
        return;
    }

    const QString Home =
        QDir::isAbsolutePath(Environment.Home) ? Environment.Home : QDir::homePath();
    FUserFolder =
        FolderOr(Environment.ConfigHome, Home, QStringLiteral(".config")) + u'/' + UserFolderName;
    FSettingsFile = FUserFolder + u'/' + UserSettingsName;
    if (FSystem) {
        FAdminFolders = AdminFoldersOf(Environment.ConfigDirs);
        FDefaultsFile = FirstWith(FAdminFolders, UserSettingsName);
    } else {
        FDefaultsFile = SettingsFileName(ProgramPath);
    }
    FTempFolder = QDir::isAbsolutePath(Environment.RuntimeDir)
                      ? QDir::cleanPath(Environment.RuntimeDir)
                      : FolderOr(Environment.CacheHome, Home, QStringLiteral(".cache"));
    FTempFolder += u'/' + UserFolderName;
}

QString TProgramFiles::CategoryList() const
{
    if (FReadOnly) {
        const QString Chosen =
            FirstWith(QStringList{FUserFolder} + FAdminFolders, CategoryListName);
        if (!Chosen.isEmpty()) {
            return Chosen;
        }
    }
    return FProgramFolder + u'/' + CategoryListName;
}

QString TProgramFiles::SoundFile() const
{
    return FProgramFolder + u'/' + SoundName;
}

QString ProgramSettingsFile(const QString &ProgramPath)
{
    return TProgramFiles(ProgramPath, TProgramEnvironment::FromSystem()).SettingsFile();
}
