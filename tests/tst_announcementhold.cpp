// When new projects are announced: the sources of the hold, each on and off and together,
// projects arriving during the hold, and shows of the projects in between. Each row is a
// script of steps; after each step the number of announcements so far is checked.
//
// Steps: "+dnd", "+banners", "+setting", "+daemon", "+full" put a source on (the notification
// service's do-not-disturb, the banners switched off as the portal tells it and as the
// desktop's settings store keeps it, the notification daemon's switch in that store, a
// full-screen window); "-dnd", "-banners", "-setting", "-daemon", "-full" put it off; "arrive" is
// an update that added projects; "show" is a show of the projects (the user's, or the
// announcement's own).

#include "feed/AnnouncementHold.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

std::optional<TAnnouncementHold::TSource> SourceNamed(QStringView Name)
{
    using TSource = TAnnouncementHold::TSource;
    if (Name == u"dnd") {
        return TSource::DoNotDisturb;
    }
    if (Name == u"banners") {
        return TSource::NoBanners;
    }
    if (Name == u"setting") {
        return TSource::NoBannersSetting;
    }
    if (Name == u"daemon") {
        return TSource::DaemonDoNotDisturb;
    }
    if (Name == u"full") {
        return TSource::FullScreen;
    }
    return std::nullopt;
}

} // namespace

class TstAnnouncementHold : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rule_data();
    void rule();
    void sourcesAreSeparate();
};

void TstAnnouncementHold::rule_data()
{
    QTest::addColumn<QStringList>("Steps");
    // The announcements made so far, after each step.
    QTest::addColumn<QList<int>>("Announced");

    QTest::newRow("no hold: at once") << QStringList{"arrive", "arrive"} << QList<int>{1, 2};
    for (const char *Source : {"dnd", "banners", "setting", "daemon", "full"}) {
        const QString On = QStringLiteral("+") + QLatin1String(Source);
        const QString Off = QStringLiteral("-") + QLatin1String(Source);
        QTest::addRow("%s: held, then once when it ends", Source)
            << QStringList{On, "arrive", "arrive", Off} << QList<int>{0, 0, 0, 1};
        QTest::addRow("%s: nothing arrived, nothing when it ends", Source)
            << QStringList{On, Off, "arrive"} << QList<int>{0, 0, 1};
        QTest::addRow("%s: off again, at once", Source)
            << QStringList{On, Off, Off, "arrive"} << QList<int>{0, 0, 0, 1};
        QTest::addRow("%s: a show during it leaves nothing to announce", Source)
            << QStringList{On, "arrive", "show", Off} << QList<int>{0, 0, 0, 0};
        QTest::addRow("%s: what arrives after the show is announced", Source)
            << QStringList{On, "arrive", "show", "arrive", Off} << QList<int>{0, 0, 0, 0, 1};
        QTest::addRow("%s: said twice, still one hold", Source)
            << QStringList{On, On, "arrive", Off} << QList<int>{0, 0, 0, 1};
    }
    QTest::newRow("two sources: the hold ends with the last")
        << QStringList{"+dnd", "+full", "arrive", "-dnd", "arrive", "-full"}
        << QList<int>{0, 0, 0, 0, 0, 1};
    QTest::newRow("all of them, let go in another order")
        << QStringList{"+full",    "+banners", "+daemon", "+dnd", "+setting", "arrive",
                       "-banners", "-setting", "-full",   "-dnd", "-daemon"}
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    QTest::newRow("a source comes on between two holds")
        << QStringList{"+dnd", "arrive", "-dnd", "+full", "arrive", "-full", "arrive"}
        << QList<int>{0, 0, 1, 1, 1, 2, 3};
    QTest::newRow("a show with no hold changes nothing")
        << QStringList{"show", "arrive", "show", "+banners", "-banners"}
        << QList<int>{0, 1, 1, 1, 1};
}

void TstAnnouncementHold::rule()
{
    QFETCH(QStringList, Steps);
    QFETCH(QList<int>, Announced);
    QCOMPARE(Steps.size(), Announced.size());

    TAnnouncementHold Hold;
    QSignalSpy Announce(&Hold, &TAnnouncementHold::Announce);
    for (int I = 0; I < Steps.size(); ++I) {
        const QString &Step = Steps.at(I);
        if (Step == u"arrive") {
            Hold.ProjectsArrived();
        } else if (Step == u"show") {
            Hold.Shown();
        } else {
            const auto Source = SourceNamed(QStringView(Step).mid(1));
            QVERIFY2(Source && (Step.startsWith(u'+') || Step.startsWith(u'-')), qPrintable(Step));
            Hold.SetHeld(*Source, Step.startsWith(u'+'));
        }
        QVERIFY2(Announce.count() == Announced.at(I),
                 qPrintable(QStringLiteral("after step %1 (%2): %3 announcements, not %4")
                                .arg(I + 1)
                                .arg(Step)
                                .arg(Announce.count())
                                .arg(Announced.at(I))));
    }
}

void TstAnnouncementHold::sourcesAreSeparate()
{
    using TSource = TAnnouncementHold::TSource;
    TAnnouncementHold Hold;
    QVERIFY(!Hold.Held());
    Hold.SetHeld(TSource::FullScreen, true);
    QVERIFY(Hold.Held());
    QVERIFY(Hold.IsHeld(TSource::FullScreen));
    QVERIFY(!Hold.IsHeld(TSource::DoNotDisturb));
    QVERIFY(!Hold.IsHeld(TSource::NoBanners));
    QVERIFY(!Hold.IsHeld(TSource::NoBannersSetting));
    QVERIFY(!Hold.IsHeld(TSource::DaemonDoNotDisturb));
    Hold.ProjectsArrived();
    QVERIFY(Hold.Pending());
    // Another source letting go does not end the hold of this one.
    Hold.SetHeld(TSource::DoNotDisturb, false);
    QVERIFY(Hold.Pending());
    Hold.SetHeld(TSource::FullScreen, false);
    QVERIFY(!Hold.Held());
    QVERIFY(!Hold.Pending());
}

QTEST_GUILESS_MAIN(TstAnnouncementHold)
#include "tst_announcementhold.moc"
