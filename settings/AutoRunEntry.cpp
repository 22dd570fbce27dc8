// The autostart entry: a desktop entry in the desktop's autostart folder, which the desktop
// starts at logon.

#include "settings/AutoRunEntry.h"

#include "base/Error.h"
#include "base/SafeFile.h"
#include "settings/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart.
QString AutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString EntryFile(const QString &Name)
{
    return AutostartFolder() + u'/' + Name + QStringLiteral(".desktop");
}

// The program path as the one word of an Exec line. A path with any character that the
// command line treats specially goes in double quotes, inside which ", `, $ and \ take a
// backslash; a literal % is written %%, since % starts a field code.
QString ExecArgument(const QString &Path)
{
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    const bool NeedsQuotes =
        std::any_of(Path.cbegin(), Path.cend(), [](QChar C) { return Reserved.contains(C); });
    QString Word;
    if (NeedsQuotes) {
        Word += u'"';
        for (const QChar C : Path) {
            if (C == u'"' || C == u'`' || C == u'$' || C == u'\\')
                Word += u'\\';
            Word += C;
        }
        Word += u'"';
    } else {
        Word = Path;
    }
    return Word.replace(u'%', QStringLiteral("%%"));
}

// A string value of a desktop entry: the backslash and the control characters are escaped,
// and this applies on top of the Exec quoting.
QString EscapeValue(const QString &Value)
{
    QString Escaped;
    for (const QChar C : Value) {
        if (C == u'\\')
            Escaped += QStringLiteral("\\\\");
        else if (C == u'\n')
            Escaped += QStringLiteral("\\n");
        else if (C == u'\t')
            Escaped += QStringLiteral("\\t");
        else if (C == u'\r')
            Escaped += QStringLiteral("\\r");
        else
            Escaped += C;
    }
    return Escaped;
}

// TryExec names the program too, so that the desktop skips the entry once the program is
// gone; its value is a plain path, without the Exec line's quoting.
QByteArray DesktopEntry(const QString &Name, const QString &Path)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "TryExec=%3\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(EscapeValue(Name), EscapeValue(ExecArgument(Path)), EscapeValue(Path))
        .toUtf8();
}

// The program of a system-wide install is started by its command, so that the entry does not
// tie the user's session to the package's layout; an entry that names the program's path
// there is written anew with the command whenever the program starts with autostart on.
void WriteEntry(const QString &Name, const QString &Path)
{
    const QString FileName = EntryFile(Name);
    const QByteArray Bytes = DesktopEntry(
        Name, TProgramFiles(Path, TProgramEnvironment::FromSystem()).AutostartCommand());
    if (!QDir().mkpath(AutostartFolder()) || !WriteFileSafely(FileName, Bytes))
        throw EError(QStringLiteral("Не удалось записать элемент автозапуска %1")
                         .arg(QDir::toNativeSeparators(FileName)));
}

void RemoveEntry(const QString &Name)
{
    const QString FileName = EntryFile(Name);
    QFile File(FileName);
    if (File.exists() && !File.remove())
        throw EError(QStringLiteral("Не удалось удалить элемент автозапуска %1")
                         .arg(QDir::toNativeSeparators(FileName)));
}

} // namespace

bool AutoRunEntry(const QString &Name, const QString &Path, bool Enable, bool QueryOnly)
{
    if (QueryOnly)
        return QFile::exists(EntryFile(Name));
    if (Enable)
        WriteEntry(Name, Path);
    else
        RemoveEntry(Name);
    return Enable;
}
