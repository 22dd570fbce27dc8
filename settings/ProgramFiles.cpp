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

} // namespace

TProgramEnvironment TProgramEnvironment::FromSystem()
{
    TProgramEnvironment Environment;
    Environment.ConfigHome = Variable("XDG_CONFIG_HOME");
    Environment.RuntimeDir = Variable("XDG_RUNTIME_DIR");
    Environment.CacheHome = Variable("XDG_CACHE_HOME");
    Environment.Home = Variable("HOME");
    return Environment;
}

TProgramFiles::TProgramFiles(const QString &ProgramPath, const TProgramEnvironment &Environment)
    : FProgramFolder(QFileInfo(ProgramPath).absolutePath())
{
    const auto IsWritable = Environment.IsWritable ? Environment.IsWritable : FolderWritable;
    FReadOnly = !IsWritable(FProgramFolder);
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
    FDefaultsFile = SettingsFileName(ProgramPath);
    FTempFolder = QDir::isAbsolutePath(Environment.RuntimeDir)
                      ? QDir::cleanPath(Environment.RuntimeDir)
                      : FolderOr(Environment.CacheHome, Home, QStringLiteral(".cache"));
    FTempFolder += u'/' + UserFolderName;
}

QString TProgramFiles::CategoryList() const
{
    if (FReadOnly) {
        const QString Own = FUserFolder + u'/' + CategoryListName;
        if (QFileInfo::exists(Own)) {
            return Own;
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
