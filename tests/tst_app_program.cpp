// The program entry's helpers and the desktop's services: the application's title, Qt's own
// texts in Russian, the stop signals and the real message boxes.

#include "app/Program.h"
#include "desktop/DesktopServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <csignal>

namespace {

// Checks the program's helpers against the real application object, real process signals and real
// message boxes. A modal box blocks its caller, so each test that opens one first sets a timer,
// which fires inside the box's own event loop and there reads and answers the box or ends them
// all. The results come back through locals of the test, which the blocked call keeps alive. The
// signal tests raise signals in the test process itself and then let the event loop deliver the
// news.
volatile std::sig_atomic_t FormerHandlerRuns = 0;

void FormerHandler(int)
{
    // A signal handler may safely write little more than a volatile sig_atomic_t, so the handler
    // only counts.
    FormerHandlerRuns = FormerHandlerRuns + 1;
}

// Answers the next message box as soon as it is open, and tells what it looked like.
struct TBoxLook
{
    QString Caption;
    QString Text;
    // The icon, modality and on-top defaults differ from what the tests expect, so a box that was
    // never looked at fails the checks.
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::WindowModality Modality = Qt::NonModal;
    bool OnTop = false;
    QWidget *Parent = nullptr;
    QList<QMessageBox::StandardButton> Buttons;
    QStringList ButtonTexts;
};

// Must be called before the call that opens the box, since that call does not return until the box
// is answered. Look is held by reference and has to live until then.
void AnswerNextBox(TBoxLook &Look, QMessageBox::StandardButton Answer)
{
    QTimer::singleShot(0, [&Look, Answer] {
        auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(Box != nullptr);
        Look.Caption = Box->windowTitle();
        Look.Text = Box->text();
        Look.Icon = Box->icon();
        Look.Modality = Box->windowModality();
        Look.OnTop = Box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        Look.Parent = Box->parentWidget();
        for (QAbstractButton *Button : Box->buttons()) {
            Look.Buttons.append(Box->standardButton(Button));
            Look.ButtonTexts.append(Button->text());
        }
        // The click closes the box and lets the blocked caller go on, so it comes after everything
        // has been read.
        Box->button(Answer)->click();
    });
}

} // namespace

class TProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applicationTitle_data();
    void applicationTitle();
    void qtTextsInRussian();
    void stopSignals_data();
    void stopSignals();
    void stopSignalsGiveBackTheFormerHandler();
    void errorBox();
    void exitQuestion_data();
    void exitQuestion();
    void questionOwner();
    void endingClosesEveryBox_data();
    void endingClosesEveryBox();
};

// The rows fix the rule: the file name without its last extension, the first letter in upper case
// and the rest in lower. "/x/TarvolinkNotify.EXE" gives "Tarvolinknotify", and "notify.v2.bin"
// loses only ".bin".
void TProgramTest::applicationTitle_data()
{
    QTest::addColumn<QString>("Path");
    QTest::addColumn<QString>("Title");
    QTest::newRow("the program") << QStringLiteral("/opt/tn/tarvolink-notify")
                                 << QStringLiteral("Tarvolink-notify");
    QTest::newRow("extension dropped")
        << QStringLiteral("/x/TarvolinkNotify.EXE") << QStringLiteral("Tarvolinknotify");
    QTest::newRow("only the last extension")
        << QStringLiteral("/x/notify.v2.bin") << QStringLiteral("Notify.v2");
    QTest::newRow("upper case") << QStringLiteral("/x/NOTIFIER") << QStringLiteral("Notifier");
    QTest::newRow("cyrillic") << QStringLiteral("/x/информер") << QStringLiteral("Информер");
}

void TProgramTest::applicationTitle()
{
    QFETCH(QString, Path);
    QFETCH(QString, Title);
    QCOMPARE(ApplicationTitle(Path), Title);
}

void TProgramTest::stopSignals_data()
{
    QTest::addColumn<int>("Signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TProgramTest::stopSignals()
{
    QFETCH(int, Signal);
    TStopSignals Stop;
    QSignalSpy Received(&Stop, &TStopSignals::Received);
    QCOMPARE(std::raise(Signal), 0);
    // raise() returns after the handler has run, but Received needs the event loop, which
    // QTRY_COMPARE keeps running while it waits.
    QTRY_COMPARE(Received.size(), 1);
    // Several signals before the program looks count as one request.
    QCOMPARE(std::raise(Signal), 0);
    QCOMPARE(std::raise(Signal), 0);
    QTRY_COMPARE(Received.size(), 2);
    // One more turn of the loop gives a surplus emission the chance to show up: three raises in
    // all must give 2, not 3.
    QCoreApplication::processEvents();
    QCOMPARE(Received.size(), 2);
}

void TProgramTest::stopSignalsGiveBackTheFormerHandler()
{
    // FormerHandler has to be in place before TStopSignals is built, so that there is a handler to
    // give back. The one it displaces is kept and restored at the end of the test.
    const auto Default = std::signal(SIGHUP, FormerHandler);
    {
        TStopSignals Stop;
        QCOMPARE(std::raise(SIGHUP), 0);
        // While Stop lives, the signal must not reach FormerHandler; after the scope the same
        // signal takes the count from 0 to 1.
        QCOMPARE(FormerHandlerRuns, 0);
    }
    QCOMPARE(std::raise(SIGHUP), 0);
    QCOMPARE(FormerHandlerRuns, 1);
    std::signal(SIGHUP, Default);
}

void TProgramTest::qtTextsInRussian()
{
    // A new editor and menu are made on each call because the menu's texts are translated when it
    // is created. The caller owns the menu, hence the unique_ptr.
    const auto MenuTexts = [] {
        QTextEdit Edit(QStringLiteral("Описание"));
        const std::unique_ptr<QMenu> Menu(Edit.createStandardContextMenu());
        QStringList Texts;
        for (const QAction *Item : Menu->actions()) {
            if (!Item->isSeparator()) {
                // Drops the mnemonic mark and the shortcut after the tab: "&Copy\tCtrl+C" becomes
                // "Copy".
                Texts.append(
                    Item->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
            }
        }
        return Texts;
    };
    QVERIFY(MenuTexts().contains(QStringLiteral("Copy")));
    {
        QTranslator QtTexts;
        // The call must also install the translator, as the test itself never does; the Russian
        // menu below depends on it.
        QVERIFY(LoadQtTranslation(QtTexts));
        QCOMPARE(MenuTexts(),
                 (QStringList{QStringLiteral("Отменить действие"),
                              QStringLiteral("Повторить действие"), QStringLiteral("Вырезать"),
                              QStringLiteral("Копировать"), QStringLiteral("Вставить"),
                              QStringLiteral("Удалить"), QStringLiteral("Выделить всё")}));
    }
    // Gone with its translator.
    QVERIFY(MenuTexts().contains(QStringLiteral("Copy")));
}

void TProgramTest::errorBox()
{
    TMessageBoxes Boxes;
    TBoxLook Look;
    AnswerNextBox(Look, QMessageBox::Ok);
    Boxes.ShowError(QStringLiteral("Читаем категории из файла"), QStringLiteral("Ошибка"));
    QCOMPARE(Look.Caption, QStringLiteral("Ошибка"));
    QCOMPARE(Look.Text, QStringLiteral("Читаем категории из файла"));
    QCOMPARE(Look.Icon, QMessageBox::Critical);
    QCOMPARE(Look.Modality, Qt::ApplicationModal);
    QVERIFY(Look.OnTop);
    QCOMPARE(Look.Parent, nullptr);
    QCOMPARE(Look.Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QCOMPARE(Look.ButtonTexts, QStringList{QStringLiteral("OK")});
}

void TProgramTest::exitQuestion_data()
{
    QTest::addColumn<int>("Answer");
    QTest::addColumn<bool>("Yes");
    QTest::newRow("yes") << static_cast<int>(QMessageBox::Yes) << true;
    QTest::newRow("no") << static_cast<int>(QMessageBox::No) << false;
}

void TProgramTest::exitQuestion()
{
    QFETCH(int, Answer);
    QFETCH(bool, Yes);
    TMessageBoxes Boxes;
    TBoxLook Look;
    AnswerNextBox(Look, static_cast<QMessageBox::StandardButton>(Answer));
    QCOMPARE(
        Boxes.AskYesNo(nullptr, QStringLiteral("Продолжить?"), QStringLiteral("Подтверждение")),
        Yes);
    QCOMPARE(Look.Caption, QStringLiteral("Подтверждение"));
    QCOMPARE(Look.Icon, QMessageBox::Question);
    QCOMPARE(Look.Modality, Qt::ApplicationModal);
    QVERIFY(Look.OnTop);
    // Only the number and presence of the buttons are checked, because their order depends on the
    // platform's style.
    QCOMPARE(Look.Buttons.size(), 2);
    QVERIFY(Look.Buttons.contains(QMessageBox::Yes));
    QVERIFY(Look.Buttons.contains(QMessageBox::No));
    QVERIFY(Look.ButtonTexts.contains(QStringLiteral("Да")));
    QVERIFY(Look.ButtonTexts.contains(QStringLiteral("Нет")));
}

// The same owner is used twice, first hidden and then shown, so its visibility alone decides the
// box's parent.
void TProgramTest::questionOwner()
{
    TMessageBoxes Boxes;
    QWidget Owner;
    // A hidden owner does not place the box.
    TBoxLook Hidden;
    AnswerNextBox(Hidden, QMessageBox::No);
    Boxes.AskYesNo(&Owner, QStringLiteral("?"), QStringLiteral("Подтверждение"));
    QCOMPARE(Hidden.Parent, nullptr);

    Owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Owner));
    TBoxLook Shown;
    AnswerNextBox(Shown, QMessageBox::No);
    Boxes.AskYesNo(&Owner, QStringLiteral("?"), QStringLiteral("Подтверждение"));
    QCOMPARE(Shown.Parent, &Owner);
}

void TProgramTest::endingClosesEveryBox_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::newRow("an error box") << "error";
    QTest::newRow("the exit question, Yes its default") << "question";
    QTest::newRow("a dialog") << "dialog";
    QTest::newRow("a question over a dialog") << "nested";
}

// The program ends while a box or a dialog is open: each closes without an answer, a question
// as with No, and from then on none opens at all (a box that opened would wait for good).
void TProgramTest::endingClosesEveryBox()
{
    QFETCH(QString, Kind);
    TMessageBoxes Boxes;
    QDialog Dialog;
    // Starts as true so that only a question closed as No can turn it to false.
    bool Answer = true;
    int Opened = 0;
    const auto Open = [&](const QString &What) {
        // Counted before the blocking call, so the Ending timer can see it while the box is open.
        ++Opened;
        if (What == QStringLiteral("error")) {
            Boxes.ShowError(QStringLiteral("Не удалось записать файл настроек"),
                            QStringLiteral("Tarvolink-notify"));
        } else if (What == QStringLiteral("question")) {
            Answer = Boxes.AskYesNo(nullptr, QStringLiteral("Продолжить?"),
                                    QStringLiteral("Подтверждение"));
        } else {
            Boxes.ExecModal(&Dialog);
        }
    };
    const bool Nested = Kind == QStringLiteral("nested");
    const int Wanted = Nested ? 2 : 1;
    // The question opens over the dialog, from the dialog's own wait.
    if (Nested) {
        // The zero timer fires only once the dialog's event loop runs, which puts the question on
        // top of the dialog.
        QTimer::singleShot(0, &Dialog, [&] { Open(QStringLiteral("question")); });
    }
    // Once every box is open, the program ends.
    QTimer Ending;
    // The timer repeats because the count goes up before the box is really there; early ticks find
    // the condition unmet and do nothing.
    Ending.setInterval(10);
    QObject::connect(&Ending, &QTimer::timeout, &Ending, [&] {
        QWidget *Modal = QApplication::activeModalWidget();
        // In the nested case Opened may already be 2 while the dialog is still the active modal
        // window. Waiting for another window on top makes sure that the question is open too.
        if (Opened == Wanted && Modal != nullptr &&
            (Kind == QStringLiteral("dialog") || Modal != &Dialog)) {
            Boxes.EndAll();
        }
    });
    Ending.start();
    // Returns only after EndAll has closed everything, in the nested case the question as well as
    // the dialog below it.
    Open(Nested ? QStringLiteral("dialog") : Kind);
    Ending.stop();
    QCOMPARE(Opened, Wanted);
    QVERIFY(!Dialog.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // An error box or a plain dialog leaves Answer at true; "question" and "nested" must have set
    // it to false.
    QCOMPARE(Answer, Kind == QStringLiteral("error") || Kind == QStringLiteral("dialog"));

    // Nothing opens any more.
    Open(QStringLiteral("error"));
    Open(QStringLiteral("dialog"));
    QVERIFY(!Dialog.isVisible());
    // Reset because the question rows left it false; only a fresh No from the refused question can
    // satisfy the last check.
    Answer = true;
    Open(QStringLiteral("question"));
    QVERIFY(!Answer);
}

QTEST_MAIN(TProgramTest)
#include "tst_app_program.moc"
