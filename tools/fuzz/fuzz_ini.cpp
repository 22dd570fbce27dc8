// Fuzzes the settings file: any bytes read as values or defaults, and a write changes only
// the line of its key, so that the written value reads back and every other line stays.

#include "base/Error.h"
#include "settings/IniFile.h"
#include "tools/fuzz/FuzzSupport.h"

#include <QList>

namespace {

QByteArray WithoutBom(const QByteArray &Bytes)
{
    return Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes;
}

// The lines that a write of "Refresh" in "Options" may not touch: all but those naming that
// key or section, and blank ones. Lines end at CR, LF or CR LF, as the settings file has it.
QList<QByteArray> UntouchedLines(const QByteArray &Bytes)
{
    QList<QByteArray> Lines;
    const QByteArray Text = WithoutBom(Bytes);
    qsizetype Begin = 0;
    const auto Take = [&Lines](const QByteArray &Line) {
        const QByteArray Lower = Line.trimmed().toLower();
        if (!Lower.isEmpty() && !Lower.contains("refresh") && Lower != "[options]") {
            Lines.append(Line);
        }
    };
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\r' || Text[I] == '\n') {
            Take(Text.mid(Begin, I - Begin));
            if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
                ++I;
            }
            Begin = I + 1;
        }
    }
    Take(Text.mid(Begin));
    return Lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Before = InputBytes(Data, Size);
    const QString FileName = ScratchFile(QStringLiteral("tarvolink-notify.INI"));
    WriteScratch(FileName, Before);

    const QString Options = QStringLiteral("Options");
    const QString Main = QStringLiteral("Main");
    TIniFile Ini(FileName);
    const int Top = Ini.ReadInteger(Main, QStringLiteral("Top"), -1);
    const QString Site = Ini.ReadString(Main, QStringLiteral("Site"), QStringLiteral("none"));
    Ini.ReadBool(Main, QStringLiteral("StayOnTop"), false);
    Ini.ReadInteger(Options, QStringLiteral("Refresh"), 1);
    // A file in UTF-16 turns into UTF-8 at the write, or stays as it is when its UTF-16 is
    // broken.
    const bool Utf16 = Before.startsWith("\xFF\xFE") || Before.startsWith("\xFE\xFF");
    try {
        Ini.WriteInteger(Options, QStringLiteral("Refresh"), 9);
    } catch (const EError &) {
        Check(Utf16, "a settings file in a writable folder is written");
        QFile Kept(FileName);
        Check(Kept.open(QIODevice::ReadOnly) && Kept.readAll() == Before,
              "a file that is not written stays as it was");
        return 0;
    }
    Check(Ini.ReadInteger(Options, QStringLiteral("Refresh"), 1) == 9,
          "the written value reads back");
    Check(Ini.ReadInteger(Main, QStringLiteral("Top"), -1) == Top,
          "a key of another section keeps its value");
    Check(Ini.ReadString(Main, QStringLiteral("Site"), QStringLiteral("none")) == Site,
          "a key of another section keeps its text");

    QFile After(FileName);
    Check(After.open(QIODevice::ReadOnly), "the settings file is still there");
    Check(Utf16 || UntouchedLines(After.readAll()) == UntouchedLines(Before),
          "every other line is kept byte for byte");
    return 0;
}
