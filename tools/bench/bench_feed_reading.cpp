// Measures the feed reading against a bare parse of the same document by the same XML
// parser, for a feed of the real size (50 items) and a large one (5,000 items), without and
// with a filter of 100 included and 100 excluded words.

#include "feed/FeedReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <tuple>

namespace {

QByteArray MakeFeed(int Items)
{
    QString Xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                 "<rss version=\"2.0\"><channel>\n");
    for (int I = 0; I < 10; ++I) {
        Xml += QStringLiteral("<h%1>Заголовок канала</h%1>\n").arg(I);
    }
    for (int I = Items; I >= 1; --I) {
        const int Minute = I % 60;
        const int Hour = (I / 60) % 24;
        const int Day = 1 + (I / 1440) % 28;
        Xml += QStringLiteral(
                   "<item><title>Проект номер %1: сайт для небольшой компании</title>"
                   "<link>https://www.tarvolink.example/projects/%1/</link>"
                   "<description>Категория: &lt;a href=\"https://www.tarvolink.example/projects/"
                   "?category_id=%2\"&gt;Веб-разработка&lt;/a&gt; / &lt;a href=\"https://"
                   "www.tarvolink.example/projects/?category_id=%3\"&gt;Сайты &amp;quot;под "
                   "ключ&amp;quot;&lt;/a&gt;&lt;br /&gt;Бюджет: &lt;b&gt;%4 руб.&lt;/b&gt;&lt;br "
                   "/&gt;Нужно сделать сайт-визитку с каталогом услуг, формой заявки и "
                   "картой проезда. Дизайн есть, нужна вёрстка и подключение к CMS. Срок — две "
                   "недели, оплата поэтапно.&lt;br /&gt;Пишите в личные сообщения.</description>"
                   "<pubDate>Sat, %5 May 2010 %6:%7:00 +0400</pubDate></item>\n")
                   .arg(I)
                   .arg(I % 20)
                   .arg(20 + I % 5)
                   .arg(1000 * (1 + I % 50))
                   .arg(Day, 2, 10, QLatin1Char('0'))
                   .arg(Hour, 2, 10, QLatin1Char('0'))
                   .arg(Minute, 2, 10, QLatin1Char('0'));
    }
    Xml += QStringLiteral("</channel></rss>\n");
    QStringEncoder Encoder("windows-1251");
    return Encoder.encode(Xml);
}

// The least of Runs timings of each of three bodies, in nanoseconds. They take turns, so
// that whatever else the machine does meanwhile weighs on all alike.
template <typename F, typename G, typename H>
std::tuple<qint64, qint64, qint64> Fastest(int Runs, F &&First, G &&Second, H &&Third)
{
    std::array<qint64, 3> Best;
    Best.fill(std::numeric_limits<qint64>::max());
    for (int Run = 0; Run < Runs; ++Run) {
        QElapsedTimer Clock;
        Clock.start();
        First();
        Best[0] = std::min(Best[0], Clock.nsecsElapsed());
        Clock.start();
        Second();
        Best[1] = std::min(Best[1], Clock.nsecsElapsed());
        Clock.start();
        Third();
        Best[2] = std::min(Best[2], Clock.nsecsElapsed());
    }
    return {Best[0], Best[1], Best[2]};
}

qint64 BareParse(const QByteArray &Data)
{
    QXmlStreamReader Reader(Data);
    qint64 Characters = 0;
    while (!Reader.atEnd()) {
        if (Reader.readNext() == QXmlStreamReader::Characters) {
            Characters += Reader.text().size();
        }
    }
    return Characters;
}

// A filter of 100 words to include and 100 to exclude that every item of the feed passes:
// the title holds one included word late in the list, nothing is excluded, so each item's
// title and text are searched in full. The budget floor keeps every item too.
TProjectFilterSettings FullFilter()
{
    QStringList Include;
    QStringList Exclude;
    for (int I = 0; I < 99; ++I) {
        Include << QStringLiteral("заказ-%1").arg(I);
        Exclude << QStringLiteral("исключение %1").arg(I);
    }
    Include << QStringLiteral("Небольшой КОМПАНИИ");
    Exclude << QStringLiteral("WordPress");
    return {Include.join(QStringLiteral(", ")), Exclude.join(QStringLiteral(", ")), 1000, true};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    TCategoryFilter Filter;
    for (int I = 0; I < 25; ++I) {
        Filter.Keys << QStringLiteral("category_id=%1").arg(I);
    }
    Filter.Watched = [](int) { return true; };
    TCategoryFilter Filtered = Filter;
    const TProjectFilterSettings Words = FullFilter();
    Filtered.ProjectFilter = [&Words] { return Words; };

    std::printf("%8s %10s %14s %14s %14s %8s %8s\n", "items", "bytes", "reading ns/it",
                "filtered ns/it", "parse ns/it", "ratio", "filter");
    double PerItemSmall = 0;
    for (const int Items : {50, 5000}) {
        const QByteArray Data = MakeFeed(Items);
        const int Runs = Items <= 50 ? 2000 : 40;
        int Added = 0;
        int AddedFiltered = 0;
        volatile qint64 Sink = 0;
        const auto [Reading, Filtering, Parse] = Fastest(
            Runs,
            [&] {
                TFeedReader Reader;
                TProjectList Projects;
                Added = Reader.ReadFeedData(Data, Projects, Filter);
            },
            [&] {
                TFeedReader Reader;
                TProjectList Projects;
                AddedFiltered = Reader.ReadFeedData(Data, Projects, Filtered);
            },
            [&] { Sink = BareParse(Data); });
        if (Added != Items || AddedFiltered != Items) {
            std::fprintf(stderr, "only %d and %d of %d items were read\n", Added, AddedFiltered,
                         Items);
            return 1;
        }
        const double ReadingPerItem = double(Reading) / Items;
        std::printf("%8d %10lld %14.0f %14.0f %14.0f %8.2f %8.3f\n", Items,
                    static_cast<long long>(Data.size()), ReadingPerItem, double(Filtering) / Items,
                    double(Parse) / Items, double(Reading) / double(Parse),
                    double(Filtering) / double(Reading));
        if (Items == 50) {
            PerItemSmall = ReadingPerItem;
        } else {
            std::printf("5,000 items cost %.1f times 50 items (linear: 100)\n",
                        double(Reading) / (PerItemSmall * 50));
        }
    }
    return 0;
}
