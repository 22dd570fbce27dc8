#include "settings/IniFile.h"

#include "base/Error.h"
#include "base/RegularFile.h"
#include "base/SafeFile.h"
#include "base/TextFile.h"

#include <QDir>
#include <QFileInfo>

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <cerrno>

#include <sys/stat.h>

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
    // The file's bytes (a UTF-16 file's in UTF-8); the lines that a write leaves alone point
    // into them.
    QByteArray Source;
    QByteArray Bom;
    std::vector<TLine> Lines;
    // Why the file may not be written back; empty when it may.
    QString Unfit;
};

QByteArray Slice(QByteArrayView Part)
{
    return QByteArray::fromRawData(Part.data(), Part.size());
}

// The UTF-16 a byte-order mark at the start of Bytes names.
std::optional<QStringConverter::Encoding> Utf16ByBom(QByteArrayView Bytes)
{
    if (Bytes.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (Bytes.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

TIniText SplitIni(const QByteArray &Bytes)
{
    TIniText Ini;
    if (const std::optional<QStringConverter::Encoding> Utf16 = Utf16ByBom(Bytes)) {
        // Kept as UTF-8, so that every line reads as any other file's and a write puts back
        // the same lines in UTF-8. A broken one reads as far as it goes, but a write would
        // lose what does not convert.
        QStringDecoder Decoder(*Utf16, QStringConverter::Flag::Stateless |
                                           QStringConverter::Flag::ConvertInitialBom);
        const QString Text = Decoder(QByteArrayView(Bytes).sliced(2));
        if (Decoder.hasError() || Bytes.size() % 2 != 0 || !Text.isValidUtf16())
            Ini.Unfit = QStringLiteral("в файле в кодировке UTF-16 есть ошибки, он оставлен как "
                                       "есть");
        Ini.Source = Text.toUtf8();
    } else {
        Ini.Source = Bytes;
    }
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

// A section or key name as it matches: without regard to letter case.
QString Folded(const QString &Name)
{
    return Name.toCaseFolded();
}

// Where the keys of one reading of the file stand, for a read and for the writes. Sections of
// the same name count as one, the first occurrence of a key as the key; a new key goes after
// the last non-blank line of the first section of its name, a new section at the end.
class TIniPlaces
{
public:
    explicit TIniPlaces(const TIniText &Ini)
    {
        // The section the lines belong to, by its place in FSections; none before the first.
        qsizetype Current = -1;
        bool InFirstSection = false;
        for (qsizetype I = 0; I < qsizetype(Ini.Lines.size()); ++I) {
            const QByteArray &Text = Ini.Lines[std::size_t(I)].Text;
            if (const std::optional<QString> Name = SectionName(Text)) {
                const QString FoldedName = Folded(*Name);
                const auto Known = FSectionIndex.constFind(FoldedName);
                InFirstSection = Known == FSectionIndex.cend();
                if (InFirstSection) {
                    Current = qsizetype(FSections.size());
                    FSectionIndex.insert(FoldedName, Current);
                    FSections.push_back({I, {}});
                } else {
                    Current = *Known;
                }
                continue;
            }
            if (Current < 0)
                continue;
            TSection &Section = FSections[std::size_t(Current)];
            if (const std::optional<TEntry> Entry = EntryOf(Text)) {
                const QString Key = Folded(DecodeText(Entry->Key));
                if (Section.KeyLines.constFind(Key) == Section.KeyLines.cend())
                    Section.KeyLines.insert(Key, I);
            }
            if (InFirstSection && !Text.trimmed().isEmpty())
                Section.End = I;
        }
    }

    // The place of Section in the index, or -1.
    qsizetype SectionIndex(const QString &Section) const
    {
        return FSectionIndex.value(Folded(Section), -1);
    }
    // The line of Key in the section at the place Section of the index, or -1.
    qsizetype KeyLine(qsizetype Section, const QString &Key) const
    {
        return Section < 0 ? -1 : FSections[std::size_t(Section)].KeyLines.value(Folded(Key), -1);
    }
    // The line of Key in Section, or -1.
    qsizetype KeyLine(const QString &Section, const QString &Key) const
    {
        return KeyLine(SectionIndex(Section), Key);
    }
    // The line after which a new key of Section goes, or -1 when there is no such section.
    qsizetype SectionEnd(const QString &Section) const
    {
        const qsizetype Index = SectionIndex(Section);
        return Index < 0 ? -1 : FSections[std::size_t(Index)].End;
    }

private:
    struct TSection
    {
        // The last non-blank line of the section's first occurrence.
        qsizetype End;
        // The lines of its keys, by their folded names.
        QHash<QString, qsizetype> KeyLines;
    };

    // The sections by their folded names.
    QHash<QString, qsizetype> FSectionIndex;
    std::vector<TSection> FSections;
};

// The file's lines; nothing when it cannot be read.
std::optional<TIniText> ReadIni(const QString &FileName)
{
    // Only a regular file is read: a pipe or a device in its place, or a file larger than any
    // settings file, reads as a missing file.
    const TFileBytes File = ReadRegularFile(FileName, MaxSettingsFileBytes);
    if (!File.IsRead())
        return std::nullopt;
    return SplitIni(File.Bytes);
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

[[noreturn]] void ThrowWriteError(const QString &FileName, const QString &Reason)
{
    throw EError(QStringLiteral("Не удалось записать файл настроек %1: %2")
                     .arg(QDir::toNativeSeparators(FileName), Reason));
}

// The current contents of the file. A file that does not exist yet starts from the
// defaults file as it reads (empty when that is missing or cannot be read, as its values
// then never showed).
QByteArray ReadForWrite(const QString &FileName, const QString &DefaultsFile)
{
    const TFileBytes File = ReadRegularFile(FileName, MaxSettingsFileBytes);
    if (File.Result == TFileRead::Missing) {
        const TFileBytes Defaults = DefaultsFile.isEmpty()
                                        ? TFileBytes()
                                        : ReadRegularFile(DefaultsFile, MaxSettingsFileBytes);
        return Defaults.IsRead() ? Defaults.Bytes : QByteArray();
    }
    // A pipe, a device, a folder or a file too large to read in the file's place is never
    // replaced.
    if (!File.IsRead())
        ThrowWriteError(FileName, File.Reason);
    return File.Bytes;
}

// The file on disk is always either the old or the new one in full.
void ReplaceFile(const QString &FileName, const QByteArray &Bytes)
{
    // A file larger than is read would lose every setting at the next start.
    if (Bytes.size() > MaxSettingsFileBytes)
        ThrowWriteError(FileName, QStringLiteral("файл настроек стал бы больше %1 МиБ")
                                      .arg(MaxSettingsFileBytes / (1024 * 1024)));
    QString Reason;
    if (!WriteFileSafely(FileName, Bytes, &Reason))
        ThrowWriteError(FileName, Reason);
}

// One write as it goes into the file.
struct TChange
{
    QString Section;
    QString Key;
    QByteArray Stored;
};

// Ini with Changes made, in their order, each as it would be made on its own: a key of the
// file gets its new value in its line, a new key goes after the last non-blank line of the
// first section of its name, a new section goes at the end after a blank line.
void ApplyChanges(TIniText &Ini, const std::vector<TChange> &Changes)
{
    const TIniPlaces Places(Ini);
    const QByteArray LineBreak = LineBreakOf(Ini);
    const auto SetValue = [](TLine &Line, const QByteArray &Stored) {
        Line.Text = EntryOf(Line.Text)->Key.toByteArray() + '=' + Stored;
    };
    // The new keys' lines, in groups: those that go behind a line of the file, by that line,
    // and those of each new section, in the order the sections came.
    std::vector<std::vector<TLine>> Groups;
    QHash<qsizetype, std::size_t> GroupAfterLine;
    std::vector<std::pair<QString, std::size_t>> NewSections;
    // Where each new key went: its group and its place in it.
    QHash<QString, std::pair<std::size_t, std::size_t>> NewKeys;
    for (const TChange &Change : Changes) {
        if (const qsizetype Line = Places.KeyLine(Change.Section, Change.Key); Line >= 0) {
            SetValue(Ini.Lines[std::size_t(Line)], Change.Stored);
            continue;
        }
        const QString Name = Folded(Change.Section) + u'\n' + Folded(Change.Key);
        if (const auto Earlier = NewKeys.constFind(Name); Earlier != NewKeys.cend()) {
            SetValue(Groups[Earlier->first][Earlier->second], Change.Stored);
            continue;
        }
        std::size_t Group = Groups.size();
        if (const qsizetype End = Places.SectionEnd(Change.Section); End >= 0) {
            Group = GroupAfterLine.value(End, Groups.size());
            GroupAfterLine.insert(End, Group);
        } else {
            const auto Same = std::find_if(
                NewSections.cbegin(), NewSections.cend(), [&Change](const auto &Section) {
                    return Folded(Section.first) == Folded(Change.Section);
                });
            if (Same != NewSections.cend())
                Group = Same->second;
            else
                NewSections.emplace_back(Change.Section, Group);
        }
        if (Group == Groups.size())
            Groups.emplace_back();
        NewKeys.insert(Name, {Group, Groups[Group].size()});
        Groups[Group].push_back({Change.Key.toUtf8() + '=' + Change.Stored, LineBreak});
    }
    if (Groups.empty())
        return;

    std::vector<TLine> Lines;
    Lines.reserve(Ini.Lines.size() + NewKeys.size() + 2 * NewSections.size());
    const auto AddGroup = [&Lines, &Groups](std::size_t Group) {
        std::move(Groups[Group].begin(), Groups[Group].end(), std::back_inserter(Lines));
    };
    for (qsizetype I = 0; I < qsizetype(Ini.Lines.size()); ++I) {
        Lines.push_back(std::move(Ini.Lines[std::size_t(I)]));
        if (const auto Group = GroupAfterLine.constFind(I); Group != GroupAfterLine.cend()) {
            if (Lines.back().Break.isEmpty())
                Lines.back().Break = LineBreak;
            AddGroup(*Group);
        }
    }
    for (const auto &[Section, Group] : NewSections) {
        if (!Lines.empty()) {
            if (Lines.back().Break.isEmpty())
                Lines.back().Break = LineBreak;
            if (!Lines.back().Text.trimmed().isEmpty())
                Lines.push_back({QByteArray(), LineBreak});
        }
        Lines.push_back({'[' + Section.toUtf8() + ']', LineBreak});
        AddGroup(Group);
    }
    Ini.Lines = std::move(Lines);
}

} // namespace

// The file's lines and where its keys stand.
struct TIniReading
{
    explicit TIniReading(TIniText Text) : Ini(std::move(Text)), Places(Ini) {}

    const TIniText Ini;
    const TIniPlaces Places;
};

TIniSection::TIniSection(std::shared_ptr<const TIniReading> Reading, qsizetype Section)
    : FReading(std::move(Reading)), FSection(Section)
{}

std::optional<QByteArrayView> TIniSection::Value(const QString &Key) const
{
    if (FSection < 0)
        return std::nullopt;
    const qsizetype Line = FReading->Places.KeyLine(FSection, Key);
    if (Line < 0)
        return std::nullopt;
    return Unquoted(EntryOf(FReading->Ini.Lines[std::size_t(Line)].Text)->Value);
}

QString TIniSection::ReadString(const QString &Key, const QString &Default) const
{
    const std::optional<QByteArrayView> Found = Value(Key);
    return Found ? DecodeText(*Found) : Default;
}

int TIniSection::ReadInteger(const QString &Key, int Default) const
{
    const std::optional<QByteArrayView> Found = Value(Key);
    if (!Found)
        return Default;
    return ParseInteger(*Found).value_or(Default);
}

bool TIniSection::ReadBool(const QString &Key, bool Default) const
{
    return ReadInteger(Key, Default ? 1 : 0) != 0;
}

TIniSnapshot::TIniSnapshot(std::shared_ptr<const TIniReading> Reading)
    : FReading(std::move(Reading))
{}

TIniSection TIniSnapshot::Section(const QString &Name) const
{
    return TIniSection(FReading, FReading ? FReading->Places.SectionIndex(Name) : -1);
}

QString TIniSnapshot::ReadString(const QString &Section, const QString &Key,
                                 const QString &Default) const
{
    return this->Section(Section).ReadString(Key, Default);
}

int TIniSnapshot::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    return this->Section(Section).ReadInteger(Key, Default);
}

bool TIniSnapshot::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    return this->Section(Section).ReadBool(Key, Default);
}

TIniFile::TIniFile(QString FileName, QString DefaultsFile)
    : FFileName(std::move(FileName)), FDefaultsFile(std::move(DefaultsFile))
{}

QString TIniFile::SourceFile() const
{
    if (FDefaultsFile.isEmpty() || QFileInfo::exists(FFileName))
        return FFileName;
    return FDefaultsFile;
}

TIniSnapshot TIniFile::Read() const
{
    std::optional<TIniText> Text = ReadIni(SourceFile());
    if (!Text)
        return TIniSnapshot();
    return TIniSnapshot(std::make_shared<const TIniReading>(std::move(*Text)));
}

QString TIniFile::ReadString(const QString &Section, const QString &Key,
                             const QString &Default) const
{
    return Read().ReadString(Section, Key, Default);
}

int TIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    return Read().ReadInteger(Section, Key, Default);
}

bool TIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    return Read().ReadBool(Section, Key, Default);
}

void TIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    TIniWrites Writes;
    Writes.WriteString(Section, Key, Value);
    Write(Writes);
}

void TIniFile::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TIniFile::WriteBool(const QString &Section, const QString &Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::Write(const TIniWrites &Writes)
{
    if (Writes.IsEmpty())
        return;
    TIniText Ini = SplitIni(ReadForWrite(FFileName, FDefaultsFile));
    // A file of broken UTF-16 stays as it is; broken defaults only give the new file what
    // reads of them gave.
    if (!Ini.Unfit.isEmpty() && QFileInfo::exists(FFileName))
        ThrowWriteError(FFileName, Ini.Unfit);
    std::vector<TChange> Changes;
    Changes.reserve(Writes.FWrites.size());
    for (const TIniWrites::TWrite &Change : Writes.FWrites)
        Changes.push_back({Change.Section, Change.Key, StoredValue(Change.Value)});
    ApplyChanges(Ini, Changes);
    if (const int Error = MakeFolders(QFileInfo(FFileName).absolutePath()); Error != 0)
        ThrowWriteError(FFileName, SystemErrorText(Error));
    ReplaceFile(FFileName, JoinIni(Ini));
}

void TIniWrites::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    FWrites.push_back({Section, Key, Value});
}

void TIniWrites::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TIniWrites::WriteBool(const QString &Section, const QString &Key, bool Value)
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
