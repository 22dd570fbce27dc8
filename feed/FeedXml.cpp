#include "feed/FeedXml.h"

#include "base/Error.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

namespace {

// Depth of nesting past which a document is no feed but an attack on the reader.
constexpr int MaxDepth = 256;
// Attributes one start tag may have. Real feeds have a handful; the parser's check for
// repeated attribute names takes time growing with the square of their number.
constexpr qsizetype MaxAttributes = 32;
// How much of the offending line an error shows.
constexpr qsizetype ErrorLineChars = 80;

// The start of line LineNumber (from 1) of Data, decoded as the document declares.
QString LineStart(const QByteArray &Data, qint64 LineNumber)
{
    qsizetype Begin = 0;
    for (qint64 Line = 1; Line < LineNumber && Begin < Data.size(); ++Line) {
        const qsizetype Next = Data.indexOf('\n', Begin);
        if (Next < 0) {
            return QString();
        }
        Begin = Next + 1;
    }
    qsizetype End = Data.indexOf('\n', Begin);
    if (End < 0) {
        End = Data.size();
    }
    const QByteArray Bytes = Data.mid(Begin, std::min<qsizetype>(End - Begin, ErrorLineChars * 4));

    static const QRegularExpression Declared(
        QStringLiteral(R"(^<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    const auto Match = Declared.match(QString::fromLatin1(Data.left(200)));
    const QByteArray Encoding = Match.hasMatch() ? Match.captured(1).toLatin1() : "UTF-8";
    QStringDecoder Decoder(Encoding.constData());
    QString Text = Decoder.isValid() ? Decoder.decode(Bytes) : QString::fromUtf8(Bytes);
    Text = Text.left(ErrorLineChars).trimmed();
    for (QChar &C : Text) {
        if (C < u' ') {
            C = u' ';
        }
    }
    return Text;
}

[[noreturn]] void ThrowParseError(const QString &Reason, const QByteArray &Data, qint64 Line)
{
    throw EError(QStringLiteral("Ошибка разбора ленты проектов: %1\nСтрока %2: %3")
                     .arg(Reason)
                     .arg(Line)
                     .arg(LineStart(Data, Line)));
}

// Bytes of markup a declaration (the document type with its internal subset) may have.
constexpr qsizetype MaxDeclaration = 64 * 1024;
// Characters one entity may expand into, and all entities together.
constexpr int EntityExpansionLimit = 1024;
constexpr qsizetype MaxExpansion = 16 * 1024 * 1024;

struct TMarkupProblem
{
    qsizetype At = -1;
    QString Reason;
};

// References to entities other than the five that XML predefines and character references.
qsizetype CountEntityReferences(QByteArrayView Text)
{
    static const QByteArrayView Predefined[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    qsizetype Count = 0;
    for (qsizetype I = Text.indexOf('&'); I >= 0; I = Text.indexOf('&', I + 1)) {
        const QByteArrayView Rest = Text.sliced(I + 1);
        if (Rest.startsWith('#')) {
            continue;
        }
        bool Known = false;
        for (const QByteArrayView Name : Predefined) {
            Known = Known || Rest.startsWith(Name);
        }
        Count += Known ? 0 : 1;
    }
    return Count;
}

// Finds, in one pass over the text, the first markup that no feed has and that would keep the
// parser busy for long: a start tag with more than MaxAttributes attributes, a declaration
// longer than MaxDeclaration, or entities that together expand past MaxExpansion.
std::optional<TMarkupProblem> FindMarkupProblem(QByteArrayView Text)
{
    const qsizetype Size = Text.size();
    qsizetype I = 0;
    while (I < Size) {
        I = Text.indexOf('<', I);
        if (I < 0) {
            break;
        }
        const qsizetype Start = I;
        ++I;
        const char Next = I < Size ? Text[I] : '\0';
        if (Next == '!' || Next == '?' || Next == '/') {
            // Comments, CDATA, declarations and end tags carry no attributes; quoted parts and
            // brackets of a declaration are skipped whole, so a ">" inside them ends nothing.
            char Quote = 0;
            int Brackets = 0;
            const bool Comment = Text.sliced(I).startsWith("!--");
            const bool CData = Text.sliced(I).startsWith("![");
            while (I < Size) {
                const char C = Text[I++];
                if (Comment || CData) {
                    if (C == '>' && I >= Start + 4 && Text[I - 2] == (Comment ? '-' : ']') &&
                        Text[I - 3] == (Comment ? '-' : ']')) {
                        break;
                    }
                } else if (Quote != 0) {
                    if (C == Quote) {
                        Quote = 0;
                    }
                } else if (Next == '!' && (C == '"' || C == '\'')) {
                    Quote = C;
                } else if (C == '[') {
                    ++Brackets;
                } else if (C == ']') {
                    --Brackets;
                } else if (C == '>' && Brackets <= 0) {
                    break;
                }
            }
            if (Next == '!' && !Comment && !CData && I - Start > MaxDeclaration) {
                return TMarkupProblem{Start, QStringLiteral("слишком длинное объявление")};
            }
            continue;
        }
        char Quote = 0;
        qsizetype Attributes = 0;
        while (I < Size) {
            const char C = Text[I++];
            if (Quote != 0) {
                if (C == Quote) {
                    Quote = 0;
                }
            } else if (C == '"' || C == '\'') {
                Quote = C;
            } else if (C == '=') {
                if (++Attributes > MaxAttributes) {
                    return TMarkupProblem{Start,
                                          QStringLiteral("слишком много атрибутов у элемента")};
                }
            } else if (C == '>') {
                break;
            }
        }
    }
    // Only a document that declares entities of its own can make them expand.
    if (Text.indexOf("<!ENTITY") >= 0 &&
        CountEntityReferences(Text) > MaxExpansion / EntityExpansionLimit) {
        return TMarkupProblem{Text.indexOf("<!ENTITY"),
                              QStringLiteral("слишком много подстановок сущностей")};
    }
    return std::nullopt;
}

// Rejects a document that no feed resembles and that would keep the parser busy for long.
// Documents in UTF-16 or UTF-32 are looked at in UTF-8, so one scan over bytes serves all.
void CheckMarkup(const QByteArray &Data)
{
    const auto Encoding = QStringConverter::encodingForData(Data);
    QByteArray Converted;
    if (Encoding && *Encoding != QStringConverter::Utf8) {
        QStringDecoder Decoder(*Encoding);
        Converted = QString(Decoder.decode(Data)).toUtf8();
    }
    const QByteArrayView Text =
        Converted.isNull() ? QByteArrayView(Data) : QByteArrayView(Converted);
    if (const auto Problem = FindMarkupProblem(Text)) {
        const qint64 Line = 1 + Text.first(Problem->At).count('\n');
        ThrowParseError(Problem->Reason, Data, Line);
    }
}

bool IsBlank(QStringView Text)
{
    for (QChar C : Text) {
        if (!C.isSpace()) {
            return false;
        }
    }
    return true;
}

// Collects the child nodes of one element as a parser reports them piece by piece: adjacent
// text pieces form one text node; text that is only white space is no node.
class TNodeCounter
{
public:
    // A piece of text; CDATA sections are nodes of their own.
    void Text(QStringView Piece, bool IsCData)
    {
        if (IsCData) {
            Flush();
            Counted(true, Piece.toString());
            return;
        }
        FPending.append(Piece);
    }
    // Any other node: an element, a comment, a processing instruction.
    void Other()
    {
        Flush();
        Counted(false, QString());
    }
    // Ends a text in progress; returns whether it made a node.
    bool Flush()
    {
        if (FPending.isEmpty()) {
            return false;
        }
        const bool IsNode = !IsBlank(FPending);
        if (IsNode) {
            Counted(true, FPending);
        }
        FPending.clear();
        return IsNode;
    }
    int Count() const { return FCount; }
    // The single text of an element: exactly one node, and that one a text.
    bool IsSingleText() const { return FCount == 1 && FLastIsText; }
    const QString &LastText() const { return FLastText; }

private:
    void Counted(bool IsText, const QString &Text)
    {
        ++FCount;
        FLastIsText = IsText;
        FLastText = Text;
    }

    int FCount = 0;
    bool FLastIsText = false;
    QString FPending;
    QString FLastText;
};

} // namespace

TFeedChannel ParseFeedChannel(const QByteArray &Data, const QStringList &FieldNames)
{
    CheckMarkup(Data);
    TFeedChannel Channel;
    QXmlStreamReader Reader(Data);
    Reader.setEntityExpansionLimit(EntityExpansionLimit);

    // Depth of the current element: 1 inside the root, 2 inside "channel", and so on.
    int Depth = 0;
    bool RootIsRss = false;
    bool SeenRoot = false;
    bool InChannel = false;
    bool ChannelDone = false;
    // Inside "channel": pending text between its child nodes.
    TNodeCounter ChannelText;
    // Inside a wanted child element of a channel entry.
    int FieldIndex = -1;
    TNodeCounter FieldContent;

    auto FlushChannelText = [&] {
        if (ChannelText.Flush()) {
            Channel.Nodes.emplace_back();
        }
    };
    auto AddChannelNode = [&](bool IsElement) {
        FlushChannelText();
        TFeedNode Node;
        Node.IsElement = IsElement;
        if (IsElement) {
            Node.Fields.resize(static_cast<std::size_t>(FieldNames.size()));
        }
        Channel.Nodes.push_back(std::move(Node));
    };

    while (!Reader.atEnd()) {
        const QXmlStreamReader::TokenType Token = Reader.readNext();
        switch (Token) {
        case QXmlStreamReader::StartElement: {
            ++Depth;
            if (Depth > MaxDepth) {
                ThrowParseError(QStringLiteral("слишком глубокая вложенность элементов"), Data,
                                Reader.lineNumber());
            }
            if (Depth == 1) {
                SeenRoot = true;
                RootIsRss = Reader.name() == u"rss";
            } else if (Depth == 2 && RootIsRss && !ChannelDone && Reader.name() == u"channel") {
                InChannel = true;
            } else if (InChannel && Depth == 3) {
                AddChannelNode(true);
            } else if (InChannel && Depth == 4) {
                const auto Index = FieldNames.indexOf(Reader.name());
                TFeedNode &Node = Channel.Nodes.back();
                if (Index >= 0 && !Node.Fields[static_cast<std::size_t>(Index)].Present) {
                    FieldIndex = static_cast<int>(Index);
                    FieldContent = TNodeCounter();
                }
            } else if (FieldIndex >= 0 && Depth == 5) {
                FieldContent.Other();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (InChannel && Depth == 2) {
                FlushChannelText();
                InChannel = false;
                ChannelDone = true;
            } else if (FieldIndex >= 0 && Depth == 4) {
                FieldContent.Flush();
                TFeedField &Field =
                    Channel.Nodes.back().Fields[static_cast<std::size_t>(FieldIndex)];
                Field.Present = true;
                Field.Complex = FieldContent.Count() > 0 && !FieldContent.IsSingleText();
                if (FieldContent.IsSingleText()) {
                    Field.Text = FieldContent.LastText();
                }
                FieldIndex = -1;
            }
            --Depth;
            break;
        case QXmlStreamReader::Characters:
            if (InChannel && Depth == 2) {
                if (Reader.isCDATA()) {
                    FlushChannelText();
                    Channel.Nodes.emplace_back();
                } else {
                    ChannelText.Text(Reader.text(), false);
                }
            } else if (FieldIndex >= 0 && Depth == 4) {
                FieldContent.Text(Reader.text(), Reader.isCDATA());
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (InChannel && Depth == 2) {
                AddChannelNode(false);
            } else if (FieldIndex >= 0 && Depth == 4) {
                FieldContent.Other();
            }
            break;
        case QXmlStreamReader::EntityReference:
            ThrowParseError(
                QStringLiteral("ссылка на внешнюю сущность «%1»").arg(Reader.name().toString()),
                Data, Reader.lineNumber());
        default:
            break;
        }
    }
    if (Reader.hasError()) {
        ThrowParseError(Reader.errorString(), Data, Reader.lineNumber());
    }
    if (!SeenRoot || !RootIsRss) {
        throw EError(QStringLiteral("В ленте проектов нет элемента «rss»"));
    }
    if (!ChannelDone) {
        throw EError(QStringLiteral("В ленте проектов нет элемента «channel»"));
    }
    return Channel;
}
