#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// What the user narrows the projects of the watched categories by, as set on the options
// dialog's filter page. The default keeps every project.
struct TProjectFilterSettings
{
    // Words or phrases separated by commas. A project is kept only when its title or its
    // description contains one of Include (an empty Include keeps all), and never when it
    // contains one of Exclude.
    QString Include;
    QString Exclude;
    // The least budget in roubles; 0 keeps any budget.
    int MinBudget = 0;
    // Drop the projects whose budget gives no amount.
    bool HideNoBudget = false;

    bool operator==(const TProjectFilterSettings &) const = default;
};

// The entries of a comma-separated list: each trimmed, the empty ones left out. They point
// into List.
QList<QStringView> FilterWords(QStringView List);

// The first number of a budget text, read across blanks and non-breaking spaces between its
// digits ("14 000 руб." gives 14000); none when the text has no digits. A number too large
// for the type gives the largest value.
std::optional<qint64> BudgetAmount(QStringView Budget);

// Finds which of a set of words occur in a text, without regard to letter case and with "ё"
// and "е" taken as one letter, in one pass over the text whatever the number and the length
// of the words: an Aho-Corasick automaton over the case-folded characters. Its size grows
// with the total length of the words, and a text costs a few steps per character.
class TWordMatcher
{
public:
    // Finds nothing.
    TWordMatcher() = default;
    // Each word with the marks it sets when it is found; empty words are left out.
    explicit TWordMatcher(const std::vector<std::pair<QStringView, unsigned>> &Words);

    bool IsEmpty() const { return FFail.size() <= 1; }

    // Found together with the marks of every word that occurs in Text. Stops early once the
    // result holds every mark of Enough.
    unsigned Find(QStringView Text, unsigned Found, unsigned Enough) const;

private:
    using TSymbol = quint32;
    // The symbol of a character: 0 for a character that is in no word.
    TSymbol SymbolOf(char16_t C) const;
    // The state reached from State by Symbol, following the failure links.
    qint32 Next(qint32 State, TSymbol Symbol) const;

    // Every folded character of the words has a symbol from 1 on. The characters of the
    // Latin, Greek and Cyrillic blocks find theirs in FDirect; the folded characters beyond
    // them are FWide, in order, with the symbols FFirstWide + index.
    std::vector<TSymbol> FDirect;
    std::vector<char16_t> FWide;
    TSymbol FFirstWide = 0;
    // The trie: one state per distinct prefix of the words, state 0 the empty prefix. The
    // edges of state s are FEdges[FEdgeStart[s]] up to FEdgeStart[s + 1], ordered by symbol;
    // those of state 0 are also a table by symbol, FStartNext.
    std::vector<qint32> FEdgeStart;
    std::vector<std::pair<TSymbol, qint32>> FEdges;
    std::vector<qint32> FStartNext;
    // For each state the state of its longest proper suffix in the trie, and the marks of
    // the words that end at the state or at any state along those links.
    std::vector<qint32> FFail{0};
    std::vector<unsigned> FMarks{0};
};

// The words and budget test that a project of a watched category must pass to be kept.
class TProjectFilter
{
public:
    // Keeps every project.
    TProjectFilter() = default;
    explicit TProjectFilter(const TProjectFilterSettings &Settings);

    // Whether the project with this title, description text (as displayed) and budget text
    // is kept.
    bool Passes(QStringView Title, QStringView Description, QStringView Budget) const;

private:
    bool FHasInclude = false;
    bool FHasExclude = false;
    qint64 FMinBudget = 0;
    bool FHideNoBudget = false;
    TWordMatcher FWords;
};
