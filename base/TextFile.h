#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

// Text written here is UTF-8, text written on Windows is windows-1251: bytes that are valid
// UTF-8 are read as UTF-8 (a leading byte-order mark skipped), any other bytes as
// windows-1251, in which every byte is some character.
inline QString DecodeText(QByteArrayView Bytes)
{
    // Plain ASCII, the usual case for names and values, reads the same in both.
    if (std::all_of(Bytes.begin(), Bytes.end(),
                    [](char C) { return static_cast<unsigned char>(C) < 0x80; }))
        return QString::fromLatin1(Bytes);
    QStringDecoder Utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString Text = Utf8(Bytes);
    if (!Utf8.hasError())
        return Text;
    QStringDecoder Cp1251("windows-1251");
    return Cp1251(Bytes);
}

// Calls OnLine(Line, Break) for every line of Text (a QStringView or a QByteArrayView). A
// line ends at a carriage return, a line feed or the pair of them; Break is that ending, empty
// for a last line that has none. A break at the very end starts no further line.
template <typename TView, typename TFn> void ForEachLine(TView Text, TFn &&OnLine)
{
    const qsizetype Size = Text.size();
    qsizetype Pos = 0;
    while (Pos < Size) {
        qsizetype End = Pos;
        while (End < Size && Text[End] != u'\r' && Text[End] != u'\n')
            ++End;
        qsizetype Next = End;
        if (Next < Size && Text[Next] == u'\r')
            ++Next;
        if (Next < Size && Text[Next] == u'\n')
            ++Next;
        OnLine(Text.sliced(Pos, End - Pos), Text.sliced(End, Next - End));
        Pos = Next;
    }
}
