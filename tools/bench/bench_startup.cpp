// Measures the start-up with many categories: from the making of the program to its first
// poll, for 100, 1,000 and 10,000 categories, half of them watched. The program reads the
// category list and the settings file, fills the options dialog's category list and then
// polls; the poll itself is left out (the program is offline and ends it at once).
//
//     bench-startup [--quick]

#include "BenchWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from the start to the first poll, and to the end of the start-up.
struct TFigures
{
    double FirstPoll = 0;
    double Started = 0;
};

TFigures Measure(int Categories)
{
    TBenchWindow Bench;
    Bench.WriteCategories(Categories);
    TFigures Figures;
    QElapsedTimer Clock;
    // The first poll asks whether the system is online before anything else.
    Bench.Services.IsOnline = [&Figures, &Clock] {
        if (Figures.FirstPoll == 0) {
            Figures.FirstPoll = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
        }
        return false;
    };
    Clock.start();
    TNotifier Notifier(Bench.Services);
    if (!Notifier.Start()) {
        std::exit(1);
    }
    Figures.Started = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
    return Figures;
}

} // namespace

int main(int argc, char *argv[])
{
    TBenchApplication App(argc, argv);
    const int Runs = App.Quick ? 1 : 21;
    std::printf("The start-up with many categories, the median of %d runs (ms)\n", Runs);
    std::printf("%12s %14s %14s\n", "categories", "first poll", "start-up done");
    for (const int Categories : {100, 1000, 10000}) {
        std::vector<TFigures> All;
        for (int Run = 0; Run < Runs; ++Run) {
            All.push_back(Measure(Categories));
        }
        const auto Median = [&All](double TFigures::*Figure) {
            std::vector<double> Values;
            for (const TFigures &Figures : All) {
                Values.push_back(Figures.*Figure);
            }
            std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
            return Values[Values.size() / 2];
        };
        std::printf("%12d %14.1f %14.1f\n", Categories, Median(&TFigures::FirstPoll),
                    Median(&TFigures::Started));
        std::fflush(stdout);
    }
    return 0;
}
