/*
 * Decides from two word lists and a budget text whether a project is kept. The filter's
 * constructor tags each listed word with a mark bit and hands them all to one matcher, which
 * Passes runs over the title and then the description. The matcher's constructor works in a fixed
 * order (symbols, trie, grouped edges, failure links), because SymbolOf and Next already read the
 * earlier tables while the later ones are being filled.
 */
#include "feed/ProjectFilter.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace {

// Separate bits, so that one state can carry both: a word in both lists gets 3, and the exclusion
// wins in Passes.
enum TMark : unsigned
{
    IncludeMark = 1,
    ExcludeMark = 2
};

// The characters below this one have their folding and their symbol in tables: they cover
// the Latin, Greek and Cyrillic blocks, which is what the exchange's projects are written in.
constexpr char16_t DirectLimit = 0x0530;

// A character as the matching compares it: case-folded, and "ё" as "е".
char16_t FoldedSlow(char16_t C)
{
    const char32_t F = QChar::toCaseFolded(char32_t(C));
    if (F == U'ё') {
        return u'е';
    }
    return F <= 0xFFFF ? char16_t(F) : C;
}

const std::array<char16_t, DirectLimit> &DirectFolds()
{
    static const std::array<char16_t, DirectLimit> Folds = [] {
        std::array<char16_t, DirectLimit> Table{};
        for (char16_t C = 0; C < DirectLimit; ++C) {
            Table[C] = FoldedSlow(C);
        }
        return Table;
    }();
    return Folds;
}

char16_t Folded(char16_t C)
{
    return C < DirectLimit ? DirectFolds()[C] : FoldedSlow(C);
}

bool IsDigit(QChar C)
{
    return C >= u'0' && C <= u'9';
}

// The blanks that may stand between the digit groups of a number.
bool IsGroupBlank(QChar C)
{
    return C == u' ' || C == u'\u00A0' || C == u'\u202F';
}

} // namespace

QList<QStringView> FilterWords(QStringView List)
{
    QList<QStringView> Words = List.split(u',');
    for (QStringView &Word : Words) {
        Word = Word.trimmed();
    }
    Words.removeIf([](QStringView Word) { return Word.isEmpty(); });
    return Words;
}

std::optional<qint64> BudgetAmount(QStringView Budget)
{
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    const auto Digit =
        std::find_if(Budget.cbegin(), Budget.cend(), [](QChar C) { return IsDigit(C); });
    if (Digit == Budget.cend()) {
        return std::nullopt;
    }
    qint64 Amount = 0;
    for (auto I = Digit; I != Budget.cend(); ++I) {
        if (IsGroupBlank(*I)) {
            // Blanks belong to the number only when a digit follows them.
            auto After = I;
            while (After != Budget.cend() && IsGroupBlank(*After)) {
                ++After;
            }
            // In "14 000 руб." the first blank leads on to a digit, the second one ends the
            // number.
            if (After == Budget.cend() || !IsDigit(*After)) {
                break;
            }
            I = After;
        } else if (!IsDigit(*I)) {
            break;
        }
        const int Value = I->unicode() - u'0';
        // Tests for overflow before multiplying. At 922337203685477580 a next digit 7 still fits
        // exactly, while 8 gives the largest value, which later digits leave unchanged.
        Amount = Amount > (Largest - Value) / 10 ? Largest : Amount * 10 + Value;
    }
    return Amount;
}

TWordMatcher::TWordMatcher(const std::vector<std::pair<QStringView, unsigned>> &Words)
{
    const std::array<char16_t, DirectLimit> &Folds = DirectFolds();
    std::size_t Length = 0;
    for (const auto &[Word, Marks] : Words) {
        Length += std::size_t(Word.size());
    }

    // The alphabet: every folded character of the words.
    std::vector<TSymbol> SymbolOfFolded(DirectLimit, 0);
    for (const auto &[Word, Marks] : Words) {
        for (const QChar C : Word) {
            const char16_t F = Folded(C.unicode());
            if (F < DirectLimit) {
                SymbolOfFolded[F] = 1;
            } else {
                FWide.push_back(F);
            }
        }
    }
    TSymbol Symbols = 0;
    for (TSymbol &Symbol : SymbolOfFolded) {
        // Numbered without gaps, so that FStartNext needs just one entry per symbol and one for 0.
        // With three such characters in use they get 1 to 3, and FFirstWide is 4.
        Symbol = Symbol != 0 ? ++Symbols : 0;
    }
    std::sort(FWide.begin(), FWide.end());
    FWide.erase(std::unique(FWide.begin(), FWide.end()), FWide.end());
    FFirstWide = Symbols + 1;
    Symbols += TSymbol(FWide.size());
    FDirect.resize(DirectLimit);
    for (char16_t C = 0; C < DirectLimit; ++C) {
        // A character below the limit can fold beyond it: U+023A becomes U+2C65. SymbolOf then
        // searches FWide, which therefore has to be sorted, and FFirstWide set, before this loop.
        FDirect[C] = Folds[C] < DirectLimit ? SymbolOfFolded[Folds[C]] : SymbolOf(Folds[C]);
    }

    // The trie, its edges kept in an open-addressing table from state and symbol to the
    // child while it grows, in the order they are made.
    std::size_t Capacity = 16;
    // Each character of the words adds at most one edge, so at least half of the slots stay free
    // and the probing below ends. A total length of 10 gives 32 slots.
    while (Capacity < 2 * Length) {
        Capacity *= 2;
    }
    const int Shift = 64 - std::countr_zero(Capacity);
    std::vector<std::pair<quint64, qint32>> Slots(Capacity, {0, 0});
    std::vector<std::pair<qint32, std::pair<TSymbol, qint32>>> Edges;
    Edges.reserve(Length);
    FMarks.reserve(Length + 1);
    for (const auto &[Word, Marks] : Words) {
        // A mark on state 0 would spread to the other states through the failure links, as if the
        // word occurred everywhere.
        if (Word.isEmpty()) {
            continue;
        }
        qint32 State = 0;
        for (const QChar C : Word) {
            const TSymbol Symbol = SymbolOf(C.unicode());
            // State + 1, so that no key is 0, which marks a free slot.
            const quint64 Key = (quint64(State + 1) << 32) | Symbol;
            auto I = std::size_t((Key * 0x9E3779B97F4A7C15ULL) >> Shift);
            while (Slots[I].first != 0 && Slots[I].first != Key) {
                I = (I + 1) & (Capacity - 1);
            }
            if (Slots[I].first == 0) {
                Slots[I] = {Key, qint32(FMarks.size())};
                FMarks.push_back(0);
                Edges.push_back({State, {Symbol, Slots[I].second}});
            }
            State = Slots[I].second;
        }
        FMarks[std::size_t(State)] |= Marks;
    }
    Slots = {};

    // The edges grouped by the state they leave, each group in the order of the symbols.
    const std::size_t States = FMarks.size();
    // Counts are stored one place further on, so that the running sums become the start positions:
    // two edges from state 0 and one from state 1 give 0, 2, 3.
    FEdgeStart.assign(States + 1, 0);
    for (const auto &Edge : Edges) {
        ++FEdgeStart[std::size_t(Edge.first) + 1];
    }
    for (std::size_t S = 0; S < States; ++S) {
        FEdgeStart[S + 1] += FEdgeStart[S];
    }
    FEdges.resize(Edges.size());
    std::vector<qint32> Filled(FEdgeStart.begin(), FEdgeStart.end() - 1);
    for (const auto &[From, Edge] : Edges) {
        FEdges[std::size_t(Filled[std::size_t(From)]++)] = Edge;
    }
    for (std::size_t S = 0; S < States; ++S) {
        if (FEdgeStart[S + 1] - FEdgeStart[S] > 1) {
            std::sort(FEdges.begin() + FEdgeStart[S], FEdges.begin() + FEdgeStart[S + 1]);
        }
    }
    FStartNext.assign(std::size_t(Symbols) + 1, 0);
    for (qint32 E = FEdgeStart[0]; E < FEdgeStart[1]; ++E) {
        FStartNext[FEdges[std::size_t(E)].first] = FEdges[std::size_t(E)].second;
    }

    // Failure links, shorter prefixes first, so that each state collects the marks of all
    // the words that end in it.
    FFail.assign(States, 0);
    std::vector<qint32> Queue;
    Queue.reserve(States);
    // The states of one character keep link 0. Computed like the others, their link would be the
    // state itself, and Next could loop there forever.
    for (qint32 E = FEdgeStart[0]; E < FEdgeStart[1]; ++E) {
        Queue.push_back(FEdges[std::size_t(E)].second);
    }
    for (std::size_t Head = 0; Head < Queue.size(); ++Head) {
        const qint32 State = Queue[Head];
        for (qint32 E = FEdgeStart[std::size_t(State)]; E < FEdgeStart[std::size_t(State) + 1];
             ++E) {
            const auto [Symbol, Child] = FEdges[std::size_t(E)];
            // The state found is a shorter prefix than the child, so its marks are already
            // complete. For the words "кот" and "от", the state "кот" links to "от" and takes over
            // its marks.
            const qint32 Fail = Next(FFail[std::size_t(State)], Symbol);
            FFail[std::size_t(Child)] = Fail;
            FMarks[std::size_t(Child)] |= FMarks[std::size_t(Fail)];
            Queue.push_back(Child);
        }
    }
}

inline TWordMatcher::TSymbol TWordMatcher::SymbolOf(char16_t C) const
{
    if (C < DirectLimit) {
        return FDirect[C];
    }
    // Some characters beyond the limit fold below it, such as the Kelvin sign U+212A to "k".
    const char16_t F = Folded(C);
    if (F < DirectLimit) {
        return FDirect[F];
    }
    const auto Found = std::lower_bound(FWide.cbegin(), FWide.cend(), F);
    return Found != FWide.cend() && *Found == F ? FFirstWide + TSymbol(Found - FWide.cbegin()) : 0;
}

inline qint32 TWordMatcher::Next(qint32 State, TSymbol Symbol) const
{
    // Each link leads to a shorter prefix, so the loop ends at state 0 at the latest, where
    // FStartNext has an answer for every symbol.
    while (State != 0) {
        const auto First = FEdges.cbegin() + FEdgeStart[std::size_t(State)];
        const auto Last = FEdges.cbegin() + FEdgeStart[std::size_t(State) + 1];
        const auto Found = std::lower_bound(
            First, Last, Symbol,
            [](const std::pair<TSymbol, qint32> &E, TSymbol S) { return E.first < S; });
        if (Found != Last && Found->first == Symbol) {
            return Found->second;
        }
        State = FFail[std::size_t(State)];
    }
    return FStartNext[Symbol];
}

unsigned TWordMatcher::Find(QStringView Text, unsigned Found, unsigned Enough) const
{
    // A default matcher has an empty FDirect, which SymbolOf must not index.
    if (IsEmpty()) {
        return Found;
    }
    qint32 State = 0;
    for (const QChar C : Text) {
        const TSymbol Symbol = SymbolOf(C.unicode());
        if (Symbol == 0) {
            // No word can reach across such a character: with "кот" as the only word, "ко-т" sets
            // nothing.
            State = 0;
            continue;
        }
        State = Next(State, Symbol);
        // No word boundary is asked for: "кот" is also found in "котлета".
        Found |= FMarks[std::size_t(State)];
        if ((Found & Enough) == Enough) {
            break;
        }
    }
    return Found;
}

TProjectFilter::TProjectFilter(const TProjectFilterSettings &Settings)
    : FMinBudget(std::max(Settings.MinBudget, 0)), FHideNoBudget(Settings.HideNoBudget)
{
    // The views point into Settings. The matcher keeps no view, only tables made from the
    // characters, so Settings may go once this constructor ends.
    std::vector<std::pair<QStringView, unsigned>> Words;
    for (const QStringView Word : FilterWords(Settings.Include)) {
        Words.emplace_back(Word, IncludeMark);
        FHasInclude = true;
    }
    for (const QStringView Word : FilterWords(Settings.Exclude)) {
        Words.emplace_back(Word, ExcludeMark);
        FHasExclude = true;
    }
    if (!Words.empty()) {
        FWords = TWordMatcher(Words);
    }
}

bool TProjectFilter::Passes(QStringView Title, QStringView Description, QStringView Budget) const
{
    if (FMinBudget > 0 || FHideNoBudget) {
        const std::optional<qint64> Amount = BudgetAmount(Budget);
        // An amount equal to the minimum passes. A budget without an amount is judged by
        // FHideNoBudget alone, so a minimum by itself does not drop it.
        if (Amount ? *Amount < FMinBudget : FHideNoBudget) {
            return false;
        }
    }
    if (!FHasInclude && !FHasExclude) {
        return true;
    }
    // An excluded word decides at once; without excluded words, so does an included one.
    const unsigned Enough = FHasExclude ? ExcludeMark : IncludeMark;
    unsigned Found = FWords.Find(Title, 0, Enough);
    if ((Found & Enough) != Enough) {
        // Passing Found on keeps an included word from the title in the count. A phrase cannot
        // span both texts, as each scan starts at state 0.
        Found = FWords.Find(Description, Found, Enough);
    }
    return (Found & ExcludeMark) == 0 && (!FHasInclude || (Found & IncludeMark) != 0);
}
