// The About box: its layout, the maker's contacts and the mail and web links.

#include "AppHarness.h"

#include "about/About.h"
#include "about/Contacts.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QtTest>

// Each test makes its own box over its own TRecordingUrls and reads the opened links back from
// Urls.Opened. Urls is declared before About, so the box, which was given its address, is
// destroyed first.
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
    TFrmAbout About(&Urls);
    QCOMPARE(About.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(About.size(), QSize(265, 152));
    // Equal minimum and maximum sizes mean the user cannot resize the box.
    QCOMPARE(About.minimumSize(), About.maximumSize());
    QVERIFY(About.autoFillBackground());
    QCOMPARE(About.palette().color(QPalette::Window), QColor(Qt::white));

    QCOMPARE(About.Image1->geometry(), QRect(8, 8, 250, 59));
    // The size is divided by the pixmap's device pixel ratio, so a picture of 500 by 118 pixels at
    // ratio 2 also passes as 250 by 59.
    QCOMPARE(About.Image1->pixmap().deviceIndependentSize(), QSizeF(250, 59));

    const struct
    {
        QLabel *Label;
        QPoint Place;
        QString Text;
    } Expected[] = {
        {About.Label3, {16, 72}, QStringLiteral("Контактная информация:")},
        {About.Label4, {48, 96}, QStringLiteral("Телефон:")},
        {About.Label5, {48, 112}, QStringLiteral("E-Mail:")},
        {About.Label6, {48, 128}, QStringLiteral("Веб-сайт:")},
        {About.PhoneLabel, {131, 96}, QString::fromUtf8(Contacts::Phone)},
        {About.MailLabel, {131, 112}, QString::fromUtf8(Contacts::Mail)},
        {About.URLLabel, {131, 128}, QString::fromUtf8(Contacts::Web)},
    };
    for (const auto &Entry : Expected) {
        QCOMPARE(Entry.Label->pos(), Entry.Place);
        QCOMPARE(Entry.Label->text(), Entry.Text);
        QCOMPARE(Entry.Label->accessibleName(), Entry.Text);
        QCOMPARE(Entry.Label->font().pixelSize(), 11);
        QVERIFY(!Entry.Label->autoFillBackground());
    }
    QVERIFY(About.Label3->font().bold());
    QVERIFY(!About.Label4->font().bold());
    QVERIFY(!About.Image1->accessibleName().isEmpty());
    QVERIFY(!About.URLLabel->text().contains(QStringLiteral("://")));
}

void TAboutTest::textsFitTheBox()
{
    TRecordingUrls Urls;
    TFrmAbout About(&Urls);
    for (const QLabel *Label : {About.Label3, About.Label4, About.Label5, About.Label6,
                                About.PhoneLabel, About.MailLabel, About.URLLabel}) {
        // expandedTo() takes the larger width and the larger height, so the result equals the
        // label's size only if the hint fits both ways. A label of 100x13 with a hint of 104x13
        // gives 104x13 and fails.
        QVERIFY2(Label->size().expandedTo(Label->sizeHint()) == Label->size(),
                 qPrintable(Label->objectName()));
        QVERIFY2(About.rect().contains(Label->geometry()), qPrintable(Label->objectName()));
    }
    // The captions end before the values start.
    for (const QLabel *Caption : {About.Label4, About.Label5, About.Label6}) {
        // One comparison with PhoneLabel serves all three rows, because layout() pins the three
        // values to the same x, 131.
        QVERIFY(Caption->geometry().right() < About.PhoneLabel->x());
    }
}

void TAboutTest::linksLookLikeLinks()
{
    TRecordingUrls Urls;
    TFrmAbout About(&Urls);
    for (const QLabel *Link : {About.PhoneLabel, About.MailLabel, About.URLLabel}) {
        QVERIFY(Link->font().underline());
        QCOMPARE(Link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(Link->cursor().shape(), Qt::PointingHandCursor);
    }
}

void TAboutTest::clickOpens_data()
{
    QTest::addColumn<QString>("Label");
    QTest::addColumn<QString>("Opened");
    QTest::newRow("mail") << QStringLiteral("MailLabel")
                          << QStringLiteral("mailto:") + QString::fromUtf8(Contacts::Mail);
    QTest::newRow("web") << QStringLiteral("URLLabel")
                         << QStringLiteral("http://") + QString::fromUtf8(Contacts::Web);
    // An empty Opened stands for a label that looks like a link but opens nothing when clicked.
    QTest::newRow("telephone") << QStringLiteral("PhoneLabel") << QString();
}

void TAboutTest::clickOpens()
{
    QFETCH(QString, Label);
    QFETCH(QString, Opened);
    TRecordingUrls Urls;
    TFrmAbout About(&Urls);
    About.show();
    QVERIFY(QTest::qWaitForWindowExposed(&About));
    // The rows name the label by its object name, so renaming an object in the box makes this
    // lookup return null.
    auto *Link = About.findChild<QLabel *>(Label);
    QVERIFY(Link != nullptr);

    // The right click goes first: the list must still be empty after it, so the single entry
    // checked below can only come from the left click.
    QTest::mouseClick(Link, Qt::RightButton);
    QVERIFY(Urls.Opened.isEmpty());
    QTest::mouseClick(Link, Qt::LeftButton);
    if (Opened.isEmpty()) {
        QVERIFY(Urls.Opened.isEmpty());
    } else {
        QCOMPARE(Urls.Opened, QList<QUrl>{QUrl(Opened)});
    }
}

void TAboutTest::keyboardOpens()
{
    TRecordingUrls Urls;
    TFrmAbout About(&Urls);
    About.show();
    QVERIFY(QTest::qWaitForWindowActive(&About));
    // Qt::TabFocus lets the Tab key reach the label, while a mouse click does not move the focus
    // to it.
    QCOMPARE(About.MailLabel->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(About.MailLabel, Qt::Key_Space);
    QTest::keyClick(About.URLLabel, Qt::Key_Return);
    // The whole list is compared, so each key must open its link exactly once, Space the mail
    // first and Return the site second.
    QCOMPARE(Urls.Opened,
             QList<QUrl>({QUrl(QStringLiteral("mailto:") + QString::fromUtf8(Contacts::Mail)),
                          QUrl(QStringLiteral("http://") + QString::fromUtf8(Contacts::Web))}));
}

void TAboutTest::screenReaderPressesLinks()
{
    TRecordingUrls Urls;
    TFrmAbout About(&Urls);
    // Qt owns and caches the interface it returns, so the test must not delete it.
    QAccessibleInterface *Mail = QAccessible::queryAccessibleInterface(About.MailLabel);
    QVERIFY(Mail != nullptr);
    QCOMPARE(Mail->role(), QAccessible::StaticText);
    QCOMPARE(Mail->text(QAccessible::Name), QString::fromUtf8(Contacts::Mail));
    QAccessibleActionInterface *Actions = Mail->actionInterface();
    QVERIFY(Actions != nullptr);
    QVERIFY(Actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    Actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(Urls.Opened,
             QList<QUrl>{QUrl(QStringLiteral("mailto:") + QString::fromUtf8(Contacts::Mail))});

    QAccessibleInterface *Phone = QAccessible::queryAccessibleInterface(About.PhoneLabel);
    QVERIFY(Phone != nullptr);
    QCOMPARE(Phone->text(QAccessible::Name), QString::fromUtf8(Contacts::Phone));
    // Either form will do: no action interface at all, or one that does not offer the press
    // action. The null check has to come first, as the second half dereferences the pointer.
    QVERIFY(Phone->actionInterface() == nullptr ||
            !Phone->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
}

QTEST_MAIN(TAboutTest)
#include "tst_about.moc"
