// Links and mark-up from a hostile feed, as the notification window meets them: a project's
// link reaches the desktop only when it is a web page, and mark-up in the feed's texts is
// shown as the characters it is made of, never rendered or followed.

#include "tests/AppHarness.h"

#include "feed/FeedReader.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace {

// The ampersand goes first; replaced last, it would escape the entities just made, turning "<"
// into "&amp;lt;". Text that already holds "&lt;" becomes "&amp;lt;", so one round of XML parsing
// gives back exactly what was passed in.
QString Escaped(QString S)
{
    return S.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// A feed with one item of the watched category 5.
QByteArray OneItem(const QString &Title, const QString &Link, const QString &Budget,
                   const QString &Text)
{
    // Budget and Text go in unescaped, so callers pass them as HTML. The whole string is escaped
    // once more below, as it travels inside an XML element. The category link carries the
    // "category_id=5" that the filter in Show looks for.
    const QString Description =
        QStringLiteral("Категория: <a href=\"https://x.example/?category_id=5\">Сайты "
                       "&lt;i&gt;</a><br />Бюджет: <b>%1</b><br />%2")
            .arg(Budget, Text);
    QString Xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss><channel>\n");
    for (int I = 0; I < 10; ++I) {
        Xml += QStringLiteral("<h%1/>\n").arg(I);
    }
    // One arg call with three values fills the places in a single pass, so a "%1" inside a hostile
    // title or link stays as it is.
    Xml += QStringLiteral("<item><title>%1</title><link>%2</link><description>%3</description>"
                          "<pubDate>Sat, 08 May 2010 12:00:00 +0400</pubDate></item>\n")
               .arg(Escaped(Title), Escaped(Link), Escaped(Description));
    return (Xml + QStringLiteral("</channel></rss>\n")).toUtf8();
}

// The characters a label shows: its text, or what its rich text renders to.
QString Shown(const QString &Text, Qt::TextFormat Format)
{
    // Auto text counts as rich when Qt's own guess says so. Auto text "<b>x</b>" therefore comes
    // back as "x", and a comparison with the original characters fails.
    if (Format == Qt::PlainText || (Format != Qt::RichText && !Qt::mightBeRichText(Text))) {
        return Text;
    }
    QTextDocument Document;
    Document.setHtml(Text);
    return Document.toPlainText();
}

QString Shown(const QLabel *Label)
{
    return Shown(Label->text(), Label->textFormat());
}

// Records what reaches the desktop past the program's own opener, for every scheme a hostile
// link may carry.
class TDesktopRecorder : public QObject
{
    Q_OBJECT
public:
    const QStringList Schemes{QStringLiteral("http"), QStringLiteral("https"),
                              QStringLiteral("file"), QStringLiteral("javascript"),
                              QStringLiteral("data")};
    TDesktopRecorder()
    {
        for (const QString &Scheme : Schemes) {
            // URL handlers are global to the process. While they are set,
            // QDesktopServices::openUrl calls Open for these schemes instead of starting a real
            // browser or file viewer. Open is looked up by name, so it has to stay a slot.
            QDesktopServices::setUrlHandler(Scheme, this, "Open");
        }
    }
    ~TDesktopRecorder() override
    {
        // The handlers must not outlive this object, or a later openUrl would be sent to a
        // destroyed receiver.
        for (const QString &Scheme : Schemes) {
            QDesktopServices::unsetUrlHandler(Scheme);
        }
    }
    TDesktopRecorder(const TDesktopRecorder &) = delete;
    TDesktopRecorder &operator=(const TDesktopRecorder &) = delete;

    QList<QUrl> Opened;

public Q_SLOTS:
    void Open(const QUrl &Url) { Opened.append(Url); }
};

} // namespace

// Qt Test runs init and cleanup around each data row, so a row gets its own notifier and desktop
// recorder. Two records are compared: FUrls holds what went through the opener given to the
// program, FDesktop what went straight to QDesktopServices.
class TestHostileLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void onlyWebPagesAreOpened_data();
    void onlyWebPagesAreOpened();
    void markupShowsAsText();

private:
    // Reads a feed of one item into the window's projects and shows it.
    void Show(const QByteArray &Feed);

    QTemporaryDir FFolder;
    TRecordingDialogs FDialogs;
    TRecordingUrls FUrls;
    TRecordingSound FSound;
    std::unique_ptr<TDesktopRecorder> FDesktop;
    // Declared last, so it is destroyed before the recorders whose addresses init hands to it.
    std::unique_ptr<TNotifier> FNotifier;
};

void TestHostileLinks::init()
{
    // The recorder lives as long as the test object, so addresses opened in an earlier row would
    // otherwise count in this one.
    FUrls.Opened.clear();
    FDesktop = std::make_unique<TDesktopRecorder>();
    TServices Services;
    Services.ProgramPath = FFolder.filePath(QStringLiteral("tarvolink-notify"));
    Services.Dialogs = &FDialogs;
    Services.Urls = &FUrls;
    Services.Sound = &FSound;
    FNotifier = std::make_unique<TNotifier>(Services);
}

void TestHostileLinks::cleanup()
{
    // The notifier goes first, while the desktop handlers are still set, so a link opened during
    // its destruction would still not reach the real desktop.
    FNotifier.reset();
    FDesktop.reset();
}

void TestHostileLinks::Show(const QByteArray &Feed)
{
    TFeedReader Reader;
    // The predicate accepts any number, so whether the item is taken rests on the link text in its
    // description.
    const TCategoryFilter Filter{{QStringLiteral("category_id=5")}, [](int) { return true; }};
    QCOMPARE(Reader.ReadFeedData(Feed, FNotifier->Projects(), Filter), 1);
    FNotifier->GoToProject(0);
    QCOMPARE(FDialogs.Boxes.size(), 0);
}

void TestHostileLinks::onlyWebPagesAreOpened_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https") << "https://www.tarvolink.example/projects/104/" << true;
    QTest::newRow("http") << "http://www.tarvolink.example/projects/104/" << true;
    QTest::newRow("javascript:") << "javascript:alert(document.cookie)" << false;
    QTest::newRow("javascript: in mixed case") << "JavaScript:alert(1)" << false;
    QTest::newRow("javascript: after blanks") << "\n\t javascript:alert(1)" << false;
    QTest::newRow("file:") << "file:///etc/passwd" << false;
    QTest::newRow("data:") << "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==" << false;
    QTest::newRow("relative") << "/projects/104/" << false;
    // QUrl reads a host here but no scheme, so a check for a host alone would let this row
    // through.
    QTest::newRow("without a scheme") << "//evil.example/projects/104/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestHostileLinks::onlyWebPagesAreOpened()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);

    Show(OneItem(QStringLiteral("Проект"), link, QStringLiteral("1 000 руб."),
                 QStringLiteral("Текст")));
    // The user's click on the title, and the command behind it.
    QVERIFY(!FNotifier->Window().Controls().TitleLabel->rect().isEmpty());
    QTest::mouseClick(FNotifier->Window().Controls().TitleLabel, Qt::LeftButton, {},
                      FNotifier->Window().Controls().TitleLabel->rect().center());
    FNotifier->OpenProjectPage();

    // An accepted link is expected twice, once from the click and once from OpenProjectPage; a
    // refused one leaves the list empty.
    const QList<QUrl> Expected = opened ? QList<QUrl>{QUrl(link), QUrl(link)} : QList<QUrl>();
    QCOMPARE(FUrls.Opened, Expected);
    // Nothing went to the desktop past the program's opener.
    QCOMPARE(FDesktop->Opened, QList<QUrl>());
}

void TestHostileLinks::markupShowsAsText()
{
    const QString Title =
        QStringLiteral("<b>Жирный</b> <a href=\"file:///etc/passwd\">ссылка</a> <img src=x>");
    // Budget and text arrive as HTML entities, while the title holds raw tags, so both forms of
    // mark-up are met.
    Show(OneItem(Title, QStringLiteral("https://x.example/1"),
                 QStringLiteral("&lt;u&gt;100&lt;/u&gt; руб."),
                 QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot;&gt; &amp;amp;")));
    const TProjectInfo &Project = FNotifier->Projects().At(0);
    QCOMPARE(Project.Title, Title);

    QCOMPARE(Shown(FNotifier->Window().Controls().TitleLabel),
             Title.left(35) + QStringLiteral("..."));
    // A tooltip has no text format of its own and Qt guesses, hence AutoText. The raw title set as
    // a tooltip would lose its tags and fail here.
    QCOMPARE(Shown(FNotifier->Window().Controls().TitleLabel->toolTip(), Qt::AutoText), Title);
    QCOMPARE(Shown(FNotifier->Window().Controls().CategoryLabel), Project.Category);
    QCOMPARE(Shown(FNotifier->Window().Controls().BudgetLabel), Project.Budget);
    QCOMPARE(FNotifier->Window().Controls().Description->toPlainText(), Project.Description);
    // Shows that the comparison above has something to catch: the stored text still holds
    // "&lt;img", which a view filled with it as HTML would show as "<img".
    QVERIFY(Project.Description.contains(QStringLiteral("&lt;img src=\"file:///etc/passwd\"&gt;")));

    // A click anywhere on the title opens the project's page and nothing the title names.
    QVERIFY(!FNotifier->Window().Controls().TitleLabel->rect().isEmpty());
    // Points near two opposite corners and in the middle, each two pixels or more inside the
    // label. Each click must add the project's own address, which makes the three equal entries
    // expected below.
    for (const QPoint At :
         {QPoint(2, 2), FNotifier->Window().Controls().TitleLabel->rect().center(),
          FNotifier->Window().Controls().TitleLabel->rect().bottomRight() - QPoint(2, 2)}) {
        QTest::mouseClick(FNotifier->Window().Controls().TitleLabel, Qt::LeftButton, {}, At);
    }
    QCOMPARE(FUrls.Opened, QList<QUrl>(3, QUrl(QStringLiteral("https://x.example/1"))));
    QCOMPARE(FDesktop->Opened, QList<QUrl>());
}

QTEST_MAIN(TestHostileLinks)
#include "tst_hostile_links.moc"
