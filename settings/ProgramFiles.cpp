#include "settings/ProgramFiles.h"

#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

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

QString ModeText(mode_t Mode)
{
    return QString::number(Mode & 07777, 8).rightJustified(4, u'0');
}

// Why a folder as stat describes it is no private folder that the user may write; empty when
// it is one.
QString Unfit(const QString &Folder, const struct stat &Info)
{
    if (!S_ISDIR(Info.st_mode)) {
        return QStringLiteral("not a folder");
    }
    if (Info.st_uid != ::geteuid()) {
        return QStringLiteral("not the user's (owned by uid %1)").arg(Info.st_uid);
    }
    if ((Info.st_mode & 077) != 0) {
        return QStringLiteral("open to others (mode %1)").arg(ModeText(Info.st_mode));
    }
    if ((Info.st_mode & 0700) != 0700) {
        return QStringLiteral("not writable (mode %1)").arg(ModeText(Info.st_mode));
    }
    // The kernel's answer: a read-only mount counts too, for root as well.
    if (::access(QFile::encodeName(Folder).constData(), W_OK) != 0) {
        return QStringLiteral("not writable (%1)").arg(SystemErrorText(errno));
    }
    return {};
}

// MakePrivateFolder, with the reason when Folder is not private then; empty when it is.
QString MakePrivate(const QString &Folder)
{
    if (Folder.isEmpty()) {
        return QStringLiteral("no path");
    }
    if (const int Error = MakeFolders(QFileInfo(Folder).absolutePath()); Error != 0) {
        return QStringLiteral("cannot be made (%1)").arg(SystemErrorText(Error));
    }
    const QByteArray Path = QFile::encodeName(Folder);
    if (::mkdir(Path.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot be made (%1)").arg(SystemErrorText(errno));
    }
    struct stat Info = {};
    if (::lstat(Path.constData(), &Info) != 0) {
        return SystemErrorText(errno);
    }
    if (S_ISLNK(Info.st_mode)) {
        return QStringLiteral("a symbolic link");
    }
    if (S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid() && (Info.st_mode & 0777) != 0700 &&
        ::chmod(Path.constData(), 0700) != 0) {
        return QStringLiteral("open to others (mode %1), and cannot be narrowed (%2)")
            .arg(ModeText(Info.st_mode), SystemErrorText(errno));
    }
    if (::stat(Path.constData(), &Info) != 0) {
        return SystemErrorText(errno);
    }
    return Unfit(Folder, Info);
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
    if (Folder != CacheFolder(Environment)) {
        return Folder + u'/' + UserFolderName;
    }
    // A cache folder that is missing is made private before it is used; anything else in its
    // place is no place for the feed.
    struct stat Info = {};
    const bool Missing =
        ::lstat(QFile::encodeName(Folder).constData(), &Info) != 0 && errno == ENOENT;
    return Missing || (!S_ISLNK(Info.st_mode) && IsPrivateFolder(Folder)) ? Folder : QString();
}

TRuntimeChoice ChooseRuntimeFolder(const TProgramEnvironment &Environment,
                                   const std::function<bool(const QString &Folder)> &Fits)
{
    TRuntimeChoice Choice;
    const auto TooLong = [&Fits](const QString &Folder) { return Fits && !Fits(Folder); };
    const QString Named = QStringLiteral("$XDG_RUNTIME_DIR");
    const QString &Runtime = Environment.RuntimeDir;
    if (Runtime.isEmpty()) {
        Choice.Refused << Named + QStringLiteral(": not set");
    } else if (!QDir::isAbsolutePath(Runtime)) {
        Choice.Refused << Named + u' ' + Runtime + QStringLiteral(": not an absolute path");
    } else {
        const QString Folder = QDir::cleanPath(Runtime);
        struct stat Info = {};
        QString Reason;
        if (::stat(QFile::encodeName(Folder).constData(), &Info) != 0) {
            Reason = errno == ENOENT ? QStringLiteral("missing") : SystemErrorText(errno);
        } else if (Reason = Unfit(Folder, Info); Reason.isEmpty() && TooLong(Folder)) {
            Reason = QStringLiteral("path too long for a socket");
        }
        if (Reason.isEmpty()) {
            Choice.Folder = Folder;
            return Choice;
        }
        Choice.Refused << Named + u' ' + Folder + QStringLiteral(": ") + Reason;
    }

    const QString Cache = CacheFolder(Environment);
    QString Reason = MakePrivate(Cache);
    if (Reason.isEmpty() && TooLong(Cache)) {
        Reason = QStringLiteral("path too long for a socket");
    }
    if (Reason.isEmpty()) {
        Choice.Folder = Cache;
    } else {
        Choice.Refused << Cache + QStringLiteral(": ") + Reason;
    }
    return Choice;
}

bool IsPrivateFolder(const QString &Folder)
{
    struct stat Info = {};
    return !Folder.isEmpty() && ::stat(QFile::encodeName(Folder).constData(), &Info) == 0 &&
           S_ISDIR(Info.st_mode) && Info.st_uid == ::geteuid() && (Info.st_mode & 0777) == 0700;
}

bool MakePrivateFolder(const QString &Folder)
{
    return MakePrivate(Folder).isEmpty();
}
