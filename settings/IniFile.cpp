#include "settings/IniFile.h"

#include "feed/Error.h"
#include "feed/RegularFile.h"
#include "feed/SafeFile.h"
#include "settings/TextFile.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");

// The file as it stands on disk, line by line, so that a write can put back every line it
// does not change byte for byte, whatever its encoding.
struct TLine
{
    QByteArray Text;
    QByteArray Break; // CR, LF, CR LF, or empty for a last line without one
};

struct TIniText
{
    // The file's bytes; the lines that a write leaves alone point into them.
    QByteArray Source;
    QByteArray Bom;
    std::vector<TLine> Lines;
};

QByteArray Slice(QByteArrayView Part)
{
    return QByteArray::fromRawData(Part.data(), Part.size());
}

TIniText SplitIni(const QByteArray &Bytes)
{
    TIniText Ini;
    Ini.Source = Bytes;
    QByteArrayView Body(Ini.Source);
    if (Body.startsWith(Utf8Bom)) {
        Ini.Bom = Utf8Bom.toByteArray();
        Body = Body.sliced(Utf8Bom.size());
    }
    ForEachLine(Body, [&Ini](QByteArrayView Line, QByteArrayView Break) {
        Ini.Lines.push_back({Slice(Line), Slice(Break)});
    });
    return Ini;
}

QByteArray JoinIni(const TIniText &Ini)
{
    QByteArray Bytes = Ini.Bom;
    for (const TLine &Line : Ini.Lines)
        Bytes += Line.Text + Line.Break;
    return Bytes;
}

// New lines get the file's own line break; a new file gets the local one.
QByteArray LineBreakOf(const TIniText &Ini)
{
    for (const TLine &Line : Ini.Lines)
        if (!Line.Break.isEmpty())
            return Line.Break;
    return QByteArrayLiteral("\n");
}

// The name of a "[Section]" line (blanks around it dropped), or nothing for any other line.
std::optional<QString> SectionName(QByteArrayView Line)
{
    const QByteArrayView Text = Line.trimmed();
    if (!Text.startsWith('['))
        return std::nullopt;
    const qsizetype Close = Text.lastIndexOf(']');
    if (Close < 0)
        return std::nullopt;
    return DecodeText(Text.sliced(1, Close - 1).trimmed());
}

// The key of a "Key=Value" line and its value, each with the blanks around it dropped.
struct TEntry
{
    QByteArrayView Key;
    QByteArrayView Value;
};

std::optional<TEntry> EntryOf(QByteArrayView Line)
{
    const qsizetype Equals = Line.indexOf('=');
    if (Equals < 0)
        return std::nullopt;
    return TEntry{Line.first(Equals).trimmed(), Line.sliced(Equals + 1).trimmed()};
}

bool SameName(const QString &Name, const QString &Wanted)
{
    return Name.compare(Wanted, Qt::CaseInsensitive) == 0;
}

// Where a key stands: its line, or, when absent, the last non-blank line of the first
// section of that name, after which the key is to be added.
struct TPlace
{
    qsizetype KeyLine = -1;
    qsizetype SectionEnd = -1;
};

// Sections of the same name count as one, the first occurrence of a key as the key.
TPlace Locate(const TIniText &Ini, const QString &Section, const QString &Key)
{
    TPlace Place;
    bool InSection = false;
    bool InFirstSection = false;
    for (qsizetype I = 0; I < qsizetype(Ini.Lines.size()); ++I) {
        const QByteArray &Text = Ini.Lines[I].Text;
        if (const std::optional<QString> Name = SectionName(Text)) {
            InSection = SameName(*Name, Section);
            InFirstSection = InSection && Place.SectionEnd < 0;
            if (InFirstSection)
                Place.SectionEnd = I;
            continue;
        }
        if (!InSection)
            continue;
        if (const std::optional<TEntry> Entry = EntryOf(Text);
            Entry && SameName(DecodeText(Entry->Key), Key)) {
            Place.KeyLine = I;
            return Place;
        }
        if (InFirstSection && !Text.trimmed().isEmpty())
            Place.SectionEnd = I;
    }
    return Place;
}

// A value in matching single or double quotes reads without them.
QByteArrayView Unquoted(QByteArrayView Value)
{
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front())
        return Value.sliced(1, Value.size() - 2);
    return Value;
}

bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\v' || C == '\f';
}

// Value as it is written so that it reads back as it is: its line breaks, which would end its
// line, become blanks, and it goes in double quotes where reading would otherwise drop the
// blanks at its ends or a pair of quotes around it.
QByteArray StoredValue(const QString &Value)
{
    QByteArray Bytes = Value.toUtf8();
    Bytes.replace("\r\n", " ");
    Bytes.replace('\r', ' ');
    Bytes.replace('\n', ' ');
    if (!Bytes.isEmpty() &&
        (Unquoted(Bytes).size() != Bytes.size() || IsBlank(Bytes.front()) || IsBlank(Bytes.back())))
        return '"' + Bytes + '"';
    return Bytes;
}

std::optional<QByteArray> ReadValue(const QString &FileName, const QString &Section,
                                    const QString &Key)
{
    // Only a regular file is read: a pipe or a device in its place reads as a missing file.
    const TFileBytes File = ReadRegularFile(FileName);
    if (!File.IsRead())
        return std::nullopt;
    const TIniText Ini = SplitIni(File.Bytes);
    const TPlace Place = Locate(Ini, Section, Key);
    if (Place.KeyLine < 0)
        return std::nullopt;
    return Unquoted(EntryOf(Ini.Lines[Place.KeyLine].Text)->Value).toByteArray();
}

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Hexadecimal after "$", "0x" or "0X", up to 32 bits, where "$FFFFFFFF" is -1; otherwise
// decimal with an optional sign, within the range of int.
std::optional<int> ParseInteger(QByteArrayView Text)
{
    qsizetype HexStart = 0;
    if (Text.startsWith('$'))
        HexStart = 1;
    else if (Text.startsWith("0x") || Text.startsWith("0X"))
        HexStart = 2;
    if (HexStart > 0) {
        const QByteArrayView Digits = Text.sliced(HexStart);
        if (Digits.isEmpty())
            return std::nullopt;
        quint64 Value = 0;
        for (const char C : Digits) {
            const int Digit = HexDigit(C);
            if (Digit < 0)
                return std::nullopt;
            Value = Value * 16 + quint64(Digit);
            if (Value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<int>(static_cast<quint32>(Value));
    }

    const bool Negative = Text.startsWith('-');
    const QByteArrayView Digits = Negative || Text.startsWith('+') ? Text.sliced(1) : Text;
    if (Digits.isEmpty())
        return std::nullopt;
    const qint64 Limit = Negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 Value = 0;
    for (const char C : Digits) {
        if (C < '0' || C > '9')
            return std::nullopt;
        Value = Value * 10 + (C - '0');
        if (Value > Limit)
            return std::nullopt;
    }
    return static_cast<int>(Negative ? -Value : Value);
}

[[noreturn]] void ThrowWriteError(const QString &FileName)
{
    throw EError(QStringLiteral("Не удалось записать файл настроек %1")
                     .arg(QDir::toNativeSeparators(FileName)));
}

// The current contents of the file. A file that does not exist yet starts from the
// defaults file as it reads (empty when that is missing or cannot be read, as its values
// then never showed).
QByteArray ReadForWrite(const QString &FileName, const QString &DefaultsFile)
{
    const TFileBytes File = ReadRegularFile(FileName);
    if (File.Result == TFileRead::Missing) {
        const TFileBytes Defaults =
            DefaultsFile.isEmpty() ? TFileBytes() : ReadRegularFile(DefaultsFile);
        return Defaults.IsRead() ? Defaults.Bytes : QByteArray();
    }
    // A pipe, a device or a folder in the file's place is never replaced.
    if (!File.IsRead())
        ThrowWriteError(FileName);
    return File.Bytes;
}

// The file on disk is always either the old or the new one in full.
void ReplaceFile(const QString &FileName, const QByteArray &Bytes)
{
    if (!WriteFileSafely(FileName, Bytes))
        ThrowWriteError(FileName);
}

} // namespace

TIniFile::TIniFile(QString FileName, QString DefaultsFile)
    : FFileName(std::move(FileName)), FDefaultsFile(std::move(DefaultsFile))
{}

QString TIniFile::SourceFile() const
{
    if (FDefaultsFile.isEmpty() || QFileInfo::exists(FFileName))
        return FFileName;
    return FDefaultsFile;
}

QString TIniFile::ReadString(const QString &Section, const QString &Key,
                             const QString &Default) const
{
    const std::optional<QByteArray> Value = ReadValue(SourceFile(), Section, Key);
    return Value ? DecodeText(*Value) : Default;
}

int TIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    const std::optional<QByteArray> Value = ReadValue(SourceFile(), Section, Key);
    if (!Value)
        return Default;
    return ParseInteger(*Value).value_or(Default);
}

bool TIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    TIniText Ini = SplitIni(ReadForWrite(FFileName, FDefaultsFile));
    const QByteArray Stored = StoredValue(Value);
    const QByteArray LineBreak = LineBreakOf(Ini);
    const TPlace Place = Locate(Ini, Section, Key);
    std::vector<TLine> &Lines = Ini.Lines;
    if (Place.KeyLine >= 0) {
        TLine &Line = Lines[std::size_t(Place.KeyLine)];
        Line.Text = EntryOf(Line.Text)->Key.toByteArray() + '=' + Stored;
    } else if (Place.SectionEnd >= 0) {
        TLine &Last = Lines[std::size_t(Place.SectionEnd)];
        if (Last.Break.isEmpty())
            Last.Break = LineBreak;
        Lines.insert(Lines.begin() + Place.SectionEnd + 1,
                     TLine{Key.toUtf8() + '=' + Stored, LineBreak});
    } else {
        if (!Lines.empty()) {
            if (Lines.back().Break.isEmpty())
                Lines.back().Break = LineBreak;
            if (!Lines.back().Text.trimmed().isEmpty())
                Lines.push_back({QByteArray(), LineBreak});
        }
        Lines.push_back({'[' + Section.toUtf8() + ']', LineBreak});
        Lines.push_back({Key.toUtf8() + '=' + Stored, LineBreak});
    }
    if (!QDir().mkpath(QFileInfo(FFileName).absolutePath()))
        ThrowWriteError(FFileName);
    ReplaceFile(FFileName, JoinIni(Ini));
}

void TIniFile::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TIniFile::WriteBool(const QString &Section, const QString &Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString SettingsFileName(const QString &ProgramPath)
{
    // The extension starts at the last dot of the file name; a dot that opens the name (a
    // hidden file) is no extension.
    const qsizetype NameStart = ProgramPath.lastIndexOf(u'/') + 1;
    const qsizetype Dot = ProgramPath.lastIndexOf(u'.');
    const qsizetype StemEnd = Dot > NameStart ? Dot : ProgramPath.size();
    return ProgramPath.left(StemEnd) + QStringLiteral(".INI");
}
