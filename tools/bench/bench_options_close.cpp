// Measures what closing the options dialog costs with many categories: the writing of every
// setting to the settings file, for 100, 1,000 and 10,000 categories, half of them watched.
// The start-up's reading of the same settings is shown beside it.
//
//     bench-options-close [--quick]

#include "BenchWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

// Start and Close are in milliseconds; Bytes is the settings file's size once the action has run.
struct TFigures
{
    double Start = 0;
    double Close = 0;
    qint64 Bytes = 0;
};

TFigures Measure(int Categories)
{
    TBenchWindow Bench;
    Bench.WriteCategories(Categories);
    TFigures Figures;
    TNotifier Notifier(Bench.Services);
    Figures.Start = MsOf([&] {
        if (!Notifier.Start()) {
            std::exit(1);
        }
    });
    Figures.Close = MsOf([&] { Notifier.Actions().Options->trigger(); });
    Figures.Bytes = QFile(Notifier.SettingsFile()).size();
    return Figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // Widgets need a QApplication, so this comes before the first Measure.
    TBenchApplication App(argc, argv);
    const bool Quick = App.Quick;
    std::printf("Closing the options dialog: every setting written to the settings file (ms)\n");
    std::printf("%12s %14s %14s %16s\n", "categories", "start-up read", "dialog close",
                "file after (B)");
    for (const int Categories : {100, 1000, 10000}) {
        // Counts ascend, so stopping here drops just the 10,000 case.
        if (Quick && Categories > 1000) {
            break;
        }
        const TFigures Figures = Measure(Categories);
        std::printf("%12d %14.1f %14.1f %16lld\n", Categories, Figures.Start, Figures.Close,
                    static_cast<long long>(Figures.Bytes));
        // Shows each row before the next, slower case starts, even through a pipe.
        std::fflush(stdout);
    }
    return 0;
}
