#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The parts of an RSS document that the feed reading looks at, read in one pass.

// The content of one child element of a channel entry.
struct TFeedField
{
    bool Present = false;
    // The element holds more than a single text: child elements, comments or several texts.
    bool Complex = false;
    QString Text;
};

// One child node of "channel", in document order. Comments, processing instructions and
// texts count as nodes too; text that is only white space does not.
struct TFeedNode
{
    bool IsElement = false;
    // The first child element of each wanted name, in the order the names were given.
    std::vector<TFeedField> Fields;
};

struct TFeedChannel
{
    std::vector<TFeedNode> Nodes;
};

// Parses Data, honouring the encoding its XML declaration names, and returns the child
// nodes of the first "channel" of the root element "rss". For every element child, the
// first child elements named in FieldNames are kept. Throws EError when Data is not
// well-formed XML (with the parser's reason, the line number and the start of that line),
// refers to an entity it does not define, or has no "rss" root or no "channel".
TFeedChannel ParseFeedChannel(const QByteArray &Data, const QStringList &FieldNames);
