// The About box: its layout, the maker's contacts and the mail and web links.

#include "AppHarness.h"

#include "about/AboutDialog.h"
#include "about/Contacts.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QtTest>

class TAboutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void textsFitTheBox();
    void linksLookLikeLinks();
    void clickOpens_data();
    void clickOpens();
    void keyboardOpens();
    void screenReaderPressesLinks();
};

void TAboutTest::layout()
{
    TRecordingUrls Urls;
    TAboutDialog About(&Urls);
    QCOMPARE(About.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(About.size(), QSize(265, 152));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    QCOMPARE(About.minimumSize(), About.maximumSize());
    QVERIFY(About.autoFillBackground());
    QCOMPARE(About.palette().color(QPalette::Window), QColor(Qt::white));

    QCOMPARE(About.Controls().MakerLogo->geometry(), QRect(8, 8, 250, 59));
    // The size is divided by the pixmap's pixel ratio, so a 500x118 image at ratio 2 also passes
    // as 250x59.
    QCOMPARE(About.Controls().MakerLogo->pixmap().deviceIndependentSize(), QSizeF(250, 59));

    const struct
    {
        QLabel *Label;
        QPoint Place;
        QString Text;
    } Expected[] = {
        {About.Controls().ContactsCaption, {16, 72}, QStringLiteral("Контактная информация:")},
        {About.Controls().PhoneCaption, {48, 96}, QStringLiteral("Телефон:")},
        {About.Controls().MailCaption, {48, 112}, QStringLiteral("E-Mail:")},
        {About.Controls().WebCaption, {48, 128}, QStringLiteral("Веб-сайт:")},
        {About.Controls().Phone, {131, 96}, QString::fromUtf8(Contacts::Phone)},
        {About.Controls().MailLink, {131, 112}, QString::fromUtf8(Contacts::Mail)},
        {About.Controls().WebLink, {131, 128}, QString::fromUtf8(Contacts::Web)},
    };
    for (const auto &Entry : Expected) {
        QCOMPARE(Entry.Label->pos(), Entry.Place);
        QCOMPARE(Entry.Label->text(), Entry.Text);
        QCOMPARE(Entry.Label->accessibleName(), Entry.Text);
        // A font set in points would give -1 here, so this also proves that the size was set in
        // pixels.
        QCOMPARE(Entry.Label->font().pixelSize(), 11);
        QVERIFY(!Entry.Label->autoFillBackground());
    }
    QVERIFY(About.Controls().ContactsCaption->font().bold());
    QVERIFY(!About.Controls().PhoneCaption->font().bold());
    QVERIFY(!About.Controls().MakerLogo->accessibleName().isEmpty());
    QVERIFY(!About.Controls().WebLink->text().contains(QStringLiteral("://")));
}

void TAboutTest::textsFitTheBox()
{
    TRecordingUrls Urls;
    TAboutDialog About(&Urls);
    for (const QLabel *Label :
         {About.Controls().ContactsCaption, About.Controls().PhoneCaption,
          About.Controls().MailCaption, About.Controls().WebCaption, About.Controls().Phone,
          About.Controls().MailLink, About.Controls().WebLink}) {
        // expandedTo() takes the larger width and the larger height, so the result equals the size
        // only if the hint fits both ways. A 100x16 label with a 110x14 hint gives 110x16 and
        // fails.
        QVERIFY2(Label->size().expandedTo(Label->sizeHint()) == Label->size(),
                 qPrintable(Label->objectName()));
        QVERIFY2(About.rect().contains(Label->geometry()), qPrintable(Label->objectName()));
    }
    // The captions end before the values start.
    for (const QLabel *Caption : {About.Controls().PhoneCaption, About.Controls().MailCaption,
                                  About.Controls().WebCaption}) {
        // right() is the last column inside the caption, x + width - 1. A caption at 48 may be 83
        // wide: it ends at 130, just before the values at 131.
        QVERIFY(Caption->geometry().right() < About.Controls().Phone->x());
    }
}

void TAboutTest::linksLookLikeLinks()
{
    TRecordingUrls Urls;
    TAboutDialog About(&Urls);
    for (const QLabel *Link :
         {About.Controls().Phone, About.Controls().MailLink, About.Controls().WebLink}) {
        QVERIFY(Link->font().underline());
        QCOMPARE(Link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(Link->cursor().shape(), Qt::PointingHandCursor);
    }
}

void TAboutTest::clickOpens_data()
{
    QTest::addColumn<QString>("Label");
    QTest::addColumn<QString>("Opened");
    QTest::newRow("mail") << QStringLiteral("MailLink")
                          << QStringLiteral("mailto:") + QString::fromUtf8(Contacts::Mail);
    QTest::newRow("web") << QStringLiteral("WebLink")
                         << QStringLiteral("http://") + QString::fromUtf8(Contacts::Web);
    // An empty address marks a label that must open nothing, although it is styled as a link.
    QTest::newRow("telephone") << QStringLiteral("Phone") << QString();
}

void TAboutTest::clickOpens()
{
    QFETCH(QString, Label);
    QFETCH(QString, Opened);
    TRecordingUrls Urls;
    TAboutDialog About(&Urls);
    About.show();
    QVERIFY(QTest::qWaitForWindowExposed(&About));
    // The lookup goes by object name, so the rows of clickOpens_data must match the names set on
    // the labels.
    auto *Link = About.findChild<QLabel *>(Label);
    QVERIFY(Link != nullptr);

    // The right click goes first, while the list is still empty; after the left click this check
    // could not tell the two apart.
    QTest::mouseClick(Link, Qt::RightButton);
    QVERIFY(Urls.Opened.isEmpty());
    QTest::mouseClick(Link, Qt::LeftButton);
    if (Opened.isEmpty()) {
        QVERIFY(Urls.Opened.isEmpty());
    } else {
        // Comparing the whole list also catches a link that opens twice for one click.
        QCOMPARE(Urls.Opened, QList<QUrl>{QUrl(Opened)});
    }
}

void TAboutTest::keyboardOpens()
{
    TRecordingUrls Urls;
    TAboutDialog About(&Urls);
    About.show();
    QVERIFY(QTest::qWaitForWindowActive(&About));
    QCOMPARE(About.Controls().MailLink->focusPolicy(), Qt::TabFocus);
    // Space is tried on one link and Return on the other; the list below expects them in this
    // order.
    QTest::keyClick(About.Controls().MailLink, Qt::Key_Space);
    QTest::keyClick(About.Controls().WebLink, Qt::Key_Return);
    QCOMPARE(Urls.Opened,
             QList<QUrl>({QUrl(QStringLiteral("mailto:") + QString::fromUtf8(Contacts::Mail)),
                          QUrl(QStringLiteral("http://") + QString::fromUtf8(Contacts::Web))}));
}

void TAboutTest::screenReaderPressesLinks()
{
    TRecordingUrls Urls;
    TAboutDialog About(&Urls);
    // Qt keeps and owns the interface, so the test must not delete it.
    QAccessibleInterface *Mail = QAccessible::queryAccessibleInterface(About.Controls().MailLink);
    QVERIFY(Mail != nullptr);
    QCOMPARE(Mail->role(), QAccessible::StaticText);
    QCOMPARE(Mail->text(QAccessible::Name), QString::fromUtf8(Contacts::Mail));
    QAccessibleActionInterface *Actions = Mail->actionInterface();
    QVERIFY(Actions != nullptr);
    QVERIFY(Actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    Actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(Urls.Opened,
             QList<QUrl>{QUrl(QStringLiteral("mailto:") + QString::fromUtf8(Contacts::Mail))});

    QAccessibleInterface *Phone = QAccessible::queryAccessibleInterface(About.Controls().Phone);
    QVERIFY(Phone != nullptr);
    QCOMPARE(Phone->text(QAccessible::Name), QString::fromUtf8(Contacts::Phone));
    // Either form will do: no actions at all, or actions without a press. The null test has to
    // come first.
    QVERIFY(Phone->actionInterface() == nullptr ||
            !Phone->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
}

QTEST_MAIN(TAboutTest)
#include "tst_about.moc"
