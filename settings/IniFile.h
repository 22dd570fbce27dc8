#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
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

// The lines of one reading of a settings file with an index of its keys (settings/IniFile.cpp).
struct TIniReading;

// The keys of one section of a reading (TIniSnapshot::Section), for a use that reads many
// keys of the same section: each read finds its key in the section at once. The reads are
// those of TIniFile below.
class TIniSection
{
public:
    QString ReadString(const QString &Key, const QString &Default) const;
    int ReadInteger(const QString &Key, int Default) const;
    bool ReadBool(const QString &Key, bool Default) const;

private:
    friend class TIniSnapshot;
    TIniSection(std::shared_ptr<const TIniReading> Reading, qsizetype Section);
    // The value of Key as it stands in the file, without its quotes; it lives as long as the
    // reading.
    std::optional<QByteArrayView> Value(const QString &Key) const;

    std::shared_ptr<const TIniReading> FReading;
    // The section's place in the reading's index; -1 when the reading has no such section.
    qsizetype FSection = -1;
};

// One reading of a settings file: the file read and parsed once, with an index of its keys,
// so that a use that needs many keys (the start-up, a showing of the pop-up) reads the file
// once however many it reads. It holds the values as they were at the reading; an empty
// reading (a missing or unreadable file) gives every default. The reads are those of
// TIniFile below.
class TIniSnapshot
{
public:
    TIniSnapshot() = default;

    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
    // The keys of Section, for reading many of them.
    TIniSection Section(const QString &Name) const;

private:
    friend class TIniFile;
    explicit TIniSnapshot(std::shared_ptr<const TIniReading> Reading);

    std::shared_ptr<const TIniReading> FReading;
};

// A settings file in the classic INI format: "[Section]" lines, each followed by
// "Key=Value" lines. Section and key names match without regard to letter case. Every read
// opens the file anew (Read reads it once for many keys); every write changes only its own
// lines, keeps all other lines (comments and order included) and replaces the file
// atomically at once. A missing file, section or key reads as the default.
//
// The file is read as UTF-8 or windows-1251 line by line (base/TextFile.h), or as UTF-16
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

    // The file as it is now, read and parsed once.
    TIniSnapshot Read() const;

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
