// Measures the feed reading against a bare parse of the same document by the same XML
// parser, for a feed of the real size (50 items) and a large one (5,000 items).

#include "feed/FeedReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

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

// The least of Runs timings of each of two bodies, in nanoseconds. The two take turns, so
// that whatever else the machine does meanwhile weighs on both alike.
template <typename F, typename G> std::pair<qint64, qint64> Fastest(int Runs, F &&First, G &&Second)
{
    qint64 BestFirst = std::numeric_limits<qint64>::max();
    qint64 BestSecond = BestFirst;
    for (int Run = 0; Run < Runs; ++Run) {
        QElapsedTimer Clock;
        Clock.start();
        First();
        BestFirst = std::min(BestFirst, Clock.nsecsElapsed());
        Clock.start();
        Second();
        BestSecond = std::min(BestSecond, Clock.nsecsElapsed());
    }
    return {BestFirst, BestSecond};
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    TCategoryFilter Filter;
    for (int I = 0; I < 25; ++I) {
        Filter.Keys << QStringLiteral("category_id=%1").arg(I);
    }
    Filter.Watched = [](int) { return true; };

    std::printf("%8s %10s %14s %14s %8s\n", "items", "bytes", "reading ns/it", "parse ns/it",
                "ratio");
    double PerItemSmall = 0;
    for (const int Items : {50, 5000}) {
        const QByteArray Data = MakeFeed(Items);
        const int Runs = Items <= 50 ? 2000 : 40;
        int Added = 0;
        volatile qint64 Sink = 0;
        const auto [Reading, Parse] = Fastest(
            Runs,
            [&] {
                TFeedReader Reader;
                TProjectList Projects;
                Added = Reader.ReadFeedData(Data, Projects, Filter);
            },
            [&] { Sink = BareParse(Data); });
        if (Added != Items) {
            std::fprintf(stderr, "only %d of %d items were read\n", Added, Items);
            return 1;
        }
        const double ReadingPerItem = double(Reading) / Items;
        std::printf("%8d %10lld %14.0f %14.0f %8.2f\n", Items, static_cast<long long>(Data.size()),
                    ReadingPerItem, double(Parse) / Items, double(Reading) / double(Parse));
        if (Items == 50) {
            PerItemSmall = ReadingPerItem;
        } else {
            std::printf("5,000 items cost %.1f times 50 items (linear: 100)\n",
                        double(Reading) / (PerItemSmall * 50));
        }
    }
    return 0;
}
