#pragma once

#include <QString>

#include <vector>

// Writes gathered to go to a settings file together (TIniFile::Write), each as the write of
// the same name of TIniFile would make it on its own, in the order given.
class TIniWrites
{
public:
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Key, int Value);
    void WriteBool(const QString &Section, const QString &Key, bool Value);

    bool IsEmpty() const { return FWrites.empty(); }

private:
    friend class TIniFile;
    struct TWrite
    {
        QString Section;
        QString Key;
        QString Value;
    };
    std::vector<TWrite> FWrites;
};

// A settings file in the classic INI format: "[Section]" lines, each followed by
// "Key=Value" lines. Section and key names match without regard to letter case. Every read
// opens the file anew; every write changes only its own lines, keeps all other lines
// (comments and order included) and replaces the file atomically at once. A missing file,
// section or key reads as the default.
//
// The file is read as UTF-8 or windows-1251 line by line (settings/TextFile.h), or as UTF-16
// when it starts with a UTF-16 byte-order mark; a write then turns such a file into UTF-8,
// line for line, or, when its UTF-16 is broken, leaves it as it is and fails.
//
// A store may have a defaults file (a distributor's settings): while the file itself does
// not exist, reads look there instead, and the first write starts the file as a copy of
// it, making the file's folder when it is missing.
class TIniFile
{
public:
    explicit TIniFile(QString FileName, QString DefaultsFile = QString());

    const QString &FileName() const { return FFileName; }
    const QString &DefaultsFile() const { return FDefaultsFile; }

    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    // Decimal, or hexadecimal after "$", "0x" or "0X"; anything else gives Default.
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    // A value that reads as a non-zero integer is true.
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;

    // A written value reads back as it is, but for its line breaks, which are written as
    // blanks. Throw EError naming the file and the reason ("Не удалось записать файл настроек
    // <file>: <reason>") when it cannot be written.
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Key, int Value);
    void WriteBool(const QString &Section, const QString &Key, bool Value);
    // All of Writes in one replacement of the file: it holds either all the old values or
    // all the new ones. Nothing is written when Writes is empty. Throws as the writes above.
    void Write(const TIniWrites &Writes);

private:
    // The file that reads see now: the file, or the defaults while it does not exist.
    QString SourceFile() const;

    QString FFileName;
    QString FDefaultsFile;
};

// The settings file of the program at ProgramPath: the same path with the extension
// replaced by ".INI".
QString SettingsFileName(const QString &ProgramPath);

// The largest settings file that is read, the same for the distributor's or administrator's
// defaults, which the user's file starts as. A real one stays far below it: 10,000 watched
// categories take about 250 KiB, the two filter fields at most 200 KiB (each holds 32,767
// characters). A larger file, such as a sparse file of gigabytes, reads as missing, and is
// never written over.
constexpr qint64 MaxSettingsFileBytes = 1024 * 1024;
