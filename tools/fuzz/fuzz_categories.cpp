// Fuzzes the category list: any bytes give one category per line, and every category a key.

#include "base/Error.h"
#include "settings/Categories.h"
#include "tools/fuzz/FuzzSupport.h"

#include <QStringDecoder>

namespace {

// Lines end at CR, LF or CR LF. Those bytes stand for the same characters in UTF-8 and in
// windows-1251 and occur in no other character of either, so the bytes tell the count; only
// the byte-order mark of a UTF-8 file is no text.
qsizetype LineCount(QByteArray Bytes)
{
    QStringDecoder Utf8(QStringConverter::Utf8);
    Utf8.decode(Bytes);
    if (!Utf8.hasError() && Bytes.startsWith("\xEF\xBB\xBF")) {
        Bytes.remove(0, 3);
    }
    qsizetype Count = 0;
    qsizetype Begin = 0;
    for (qsizetype I = 0; I < Bytes.size(); ++I) {
        if (Bytes[I] == '\r' || Bytes[I] == '\n') {
            ++Count;
            if (Bytes[I] == '\r' && I + 1 < Bytes.size() && Bytes[I + 1] == '\n') {
                ++I;
            }
            Begin = I + 1;
        }
    }
    return Begin < Bytes.size() ? Count + 1 : Count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Bytes = InputBytes(Data, Size);
    const QString FileName = ScratchFile(QStringLiteral("categories.txt"));
    WriteScratch(FileName, Bytes);

    QStringList Lines;
    try {
        Lines = LoadCategories(FileName);
    } catch (const EError &) {
        Check(false, "a readable category list is read");
    }
    Check(Lines.size() == LineCount(Bytes), "one category per line");
    for (const QString &Line : std::as_const(Lines)) {
        Check(!Line.contains(u'\r') && !Line.contains(u'\n'), "no line keeps its line break");
        const QString Key = CategoryKeyOf(Line);
        Check(Key.startsWith(QStringLiteral("category_id=")), "every key names an id");
        Check(CategorySettingsKey(Key).startsWith(QStringLiteral("category_id_")),
              "every settings key names an id");
        if (Line.contains(u'=')) {
            Check(CategoryName(Line) + u'=' + Key.mid(12) == Line, "name and id make up the line");
        }
    }
    return 0;
}
