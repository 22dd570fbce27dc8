#include "settings/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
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

QString HomeOf(const TProgramEnvironment &Environment)
{
    return QDir::isAbsolutePath(Environment.Home) ? Environment.Home : QDir::homePath();
}

} // namespace

TProgramEnvironment TProgramEnvironment::FromSystem()
{
    TProgramEnvironment Environment;
    Environment.SystemFolder = QString::fromUtf8(TN_SYSTEM_PROGRAM_DIR);
    Environment.SystemCommand = QString::fromUtf8(TN_SYSTEM_COMMAND);
    Environment.DataFromProgram = QString::fromUtf8(TN_DATA_FROM_PROGRAM);
    Environment.ConfigHome = Variable("XDG_CONFIG_HOME");
    Environment.ConfigDirs = Variable("XDG_CONFIG_DIRS");
    Environment.RuntimeDir = Variable("XDG_RUNTIME_DIR");
    Environment.CacheHome = Variable("XDG_CACHE_HOME");
    Environment.Home = Variable("HOME");
    return Environment;
}

TProgramFiles::TProgramFiles(const QString &ProgramPath, const TProgramEnvironment &Environment)
    : FProgramFolder(QFileInfo(ProgramPath).absolutePath()), FDataFolder(FProgramFolder),
      FAutostartCommand(ProgramPath)
{
    if (!Environment.DataFromProgram.isEmpty() &&
        !QFileInfo::exists(FProgramFolder + u'/' + CategoryListName)) {
        FDataFolder = QDir::cleanPath(QDir(FProgramFolder).filePath(Environment.DataFromProgram));
    }
    // A system-wide install is never its own settings folder, even where the folder could
    // be written (by root): the build says so, not the permissions.
    FSystem = IsFolder(FProgramFolder, Environment.SystemFolder);
    if (FSystem && !Environment.SystemCommand.isEmpty()) {
        FAutostartCommand = Environment.SystemCommand;
    }
    const auto IsWritable = Environment.IsWritable ? Environment.IsWritable : FolderWritable;
    FReadOnly = FSystem || !IsWritable(FProgramFolder);
    if (!FReadOnly) {
        FSettingsFile = SettingsFileName(ProgramPath);
        FTempFolder = FProgramFolder;
        return;
    }

    FUserFolder = FolderOr(Environment.ConfigHome, HomeOf(Environment), QStringLiteral(".config")) +
                  u'/' + UserFolderName;
    FSettingsFile = FUserFolder + u'/' + UserSettingsName;
    if (FSystem) {
        FAdminFolders = AdminFoldersOf(Environment.ConfigDirs);
        FDefaultsFile = FirstWith(FAdminFolders, UserSettingsName);
    } else {
        FDefaultsFile = SettingsFileName(ProgramPath);
    }
    FTempFolder = ProgramRuntimeFolder(Environment);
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
    return FDataFolder + u'/' + CategoryListName;
}

QString TProgramFiles::SoundFile() const
{
    return FDataFolder + u'/' + SoundName;
}

QString ProgramSettingsFile(const QString &ProgramPath)
{
    return TProgramFiles(ProgramPath, TProgramEnvironment::FromSystem()).SettingsFile();
}

QString CacheFolder(const TProgramEnvironment &Environment)
{
    return FolderOr(Environment.CacheHome, HomeOf(Environment), QStringLiteral(".cache")) + u'/' +
           UserFolderName;
}

QString RuntimeFolder(const TProgramEnvironment &Environment)
{
    if (QDir::isAbsolutePath(Environment.RuntimeDir) && IsPrivateFolder(Environment.RuntimeDir)) {
        return QDir::cleanPath(Environment.RuntimeDir);
    }
    return CacheFolder(Environment);
}

QString ProgramRuntimeFolder(const TProgramEnvironment &Environment)
{
    const QString Folder = RuntimeFolder(Environment);
    return Folder == CacheFolder(Environment) ? Folder : Folder + u'/' + UserFolderName;
}

bool IsPrivateFolder(const QString &Folder)
{
    struct stat Info = {};
    return !Folder.isEmpty() && ::stat(QFile::encodeName(Folder).constData(), &Info) == 0 &&
           S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid() && (Info.st_mode & 0777) == 0700;
}

bool MakePrivateFolder(const QString &Folder)
{
    const QByteArray Path = QFile::encodeName(Folder);
    if (Folder.isEmpty() || !QDir().mkpath(QFileInfo(Folder).absolutePath())) {
        return false;
    }
    ::mkdir(Path.constData(), 0700);
    struct stat Info = {};
    if (::lstat(Path.constData(), &Info) != 0 || !S_ISDIR(Info.st_mode) ||
        Info.st_uid != ::geteuid()) {
        return false;
    }
    if ((Info.st_mode & 0777) != 0700 && ::chmod(Path.constData(), 0700) != 0) {
        return false;
    }
    return IsPrivateFolder(Folder);
}
