// The options dialog: its layout, the refresh field, the boxes' click handlers and what
// closing it writes.

#include "AppHarness.h"

#include "feed/SafeFile.h"
#include "settings/FilterSettings.h"
#include "settings/IniFile.h"
#include "settings/Options.h"
#include "tests/support/FileWatch.h"
#include "tests/support/HttpServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <cerrno>

namespace {

const QByteArray FeedPath = "/rss/projects.rss";

void AddCategories(TFrmOptions &Options, const QStringList &Names)
{
    for (const QString &Name : Names) {
        auto *Entry = new QListWidgetItem(Name, Options.CheckListBox1);
        Entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        Entry->setCheckState(Qt::Unchecked);
    }
}

QList<bool> Marks(const TFrmOptions &Options)
{
    QList<bool> Result;
    for (int I = 0; I < Options.CheckListBox1->count(); ++I) {
        Result.append(Options.IsWatched(I));
    }
    return Result;
}

} // namespace

class TOptionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void textsFitTheirControls();
    void accessibleNames();
    void refreshTyping_data();
    void refreshTyping();
    void setRefresh_data();
    void setRefresh();
    void autostartBoxActsAtOnce();
    void autostartWriteFailureIsReported();
    void selectAll();
    void stayOnTopBox();
    void stayOnTopSwitchesTheWindow();
    void closingWritesTheSettings();
    void closingReportsAWriteFailure();
    void closingWritesAllOrNothing();
    void filterPageIsLoadedAtStart_data();
    void filterPageIsLoadedAtStart();
    void closingWritesTheFilter();
};

void TOptionsTest::layout()
{
    TFrmOptions Options;
    QCOMPARE(Options.windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(Options.size(), QSize(265, 401));
    QCOMPARE(Options.minimumSize(), Options.maximumSize());
    QCOMPARE(Options.font().pixelSize(), 11);
    QCOMPARE(Options.PageControl1->geometry(), QRect(0, 0, 265, 401));
    QCOMPARE(Options.PageControl1->count(), 3);
    QCOMPARE(Options.PageControl1->tabText(0), QStringLiteral("Общие"));
    QCOMPARE(Options.PageControl1->tabText(1), QStringLiteral("Категории"));
    QCOMPARE(Options.PageControl1->tabText(2), QStringLiteral("Фильтр"));
    QCOMPARE(Options.PageControl1->widget(0), Options.TabSheet1);
    QCOMPARE(Options.PageControl1->widget(1), Options.TabSheet2);
    QCOMPARE(Options.PageControl1->widget(2), Options.TabSheet3);
    QCOMPARE(Options.PageControl1->currentIndex(), 0);

    QCOMPARE(Options.Label2->text(), QStringLiteral("Обновлять данные через (мин.)"));
    // On this desktop the autostart box speaks of logging in, and a screen reader reads what
    // it shows; code finds it by its object name.
    QCOMPARE(Options.CheckBox1->text(), QStringLiteral("Запускать при входе в систему"));
    QCOMPARE(Options.CheckBox1->accessibleName(), QStringLiteral("Запускать при входе в систему"));
    QCOMPARE(Options.findChild<QCheckBox *>(QStringLiteral("CheckBox1")), Options.CheckBox1);
    QCOMPARE(Options.CheckBox3->text(), QStringLiteral("Поверх других окон"));
    QCOMPARE(Options.CheckBox2->text(), QStringLiteral("Выбрать все"));
    QCOMPARE(Options.Label2->parentWidget(), Options.TabSheet1);
    QCOMPARE(Options.SpinEdit1->parentWidget(), Options.TabSheet1);
    QCOMPARE(Options.CheckBox1->parentWidget(), Options.TabSheet1);
    QCOMPARE(Options.CheckBox3->parentWidget(), Options.TabSheet1);
    QCOMPARE(Options.CheckBox2->parentWidget(), Options.TabSheet2);
    QCOMPARE(Options.CheckListBox1->parentWidget(), Options.TabSheet2);
    QCOMPARE(Options.Label3->text(), QStringLiteral("Показывать только проекты со словами:"));
    QCOMPARE(Options.Label4->text(), QStringLiteral("Не показывать проекты со словами:"));
    QCOMPARE(Options.Label5->text(), QStringLiteral("Бюджет не меньше (руб.):"));
    // Its text may take two lines.
    QCOMPARE(Options.CheckBox4->text().replace(u'\n', u' '),
             QStringLiteral("Скрывать проекты без указанного бюджета"));
    for (const QWidget *Control :
         {static_cast<QWidget *>(Options.Label3), static_cast<QWidget *>(Options.Edit1),
          static_cast<QWidget *>(Options.Label4), static_cast<QWidget *>(Options.Edit2),
          static_cast<QWidget *>(Options.Label5), static_cast<QWidget *>(Options.SpinEdit2),
          static_cast<QWidget *>(Options.CheckBox4)}) {
        QVERIFY2(Control->parentWidget() == Options.TabSheet3, qPrintable(Control->objectName()));
    }

    // Places as designed; a control may grow where its text needs more room.
    QCOMPARE(Options.Label2->pos(), QPoint(16, 24));
    QCOMPARE(Options.SpinEdit1->y(), 16);
    QVERIFY(Options.SpinEdit1->x() >= 184);
    QCOMPARE(Options.SpinEdit1->width(), 41);
    QVERIFY(Options.SpinEdit1->height() >= 22);
    QCOMPARE(Options.CheckBox1->pos(), QPoint(16, 56));
    QVERIFY(Options.CheckBox1->width() >= 209);
    QCOMPARE(Options.CheckBox3->pos(), QPoint(16, 80));
    QCOMPARE(Options.CheckBox2->pos(), QPoint(16, 16));
    QVERIFY(Options.CheckBox2->width() >= 225);
    QCOMPARE(Options.CheckListBox1->geometry(), QRect(13, 40, 228, 321));
    QCOMPARE(Options.Label3->pos(), QPoint(16, 16));
    QCOMPARE(Options.Edit1->pos(), QPoint(16, 32));
    QCOMPARE(Options.Edit1->width(), 225);
    QVERIFY(Options.Edit1->height() >= 21);
    QCOMPARE(Options.Label4->pos(), QPoint(16, 64));
    QCOMPARE(Options.Edit2->pos(), QPoint(16, 80));
    QCOMPARE(Options.Edit2->width(), 225);
    QCOMPARE(Options.Label5->pos(), QPoint(16, 112));
    QCOMPARE(Options.SpinEdit2->pos(), QPoint(16, 128));
    QVERIFY(Options.SpinEdit2->width() >= 89);
    QCOMPARE(Options.CheckBox4->pos(), QPoint(16, 160));
    QVERIFY(Options.CheckBox4->width() >= 225);

    QCOMPARE(Options.SpinEdit1->minimum(), 1);
    QCOMPARE(Options.SpinEdit1->maximum(), 60);
    QCOMPARE(Options.SpinEdit1->value(), 1);
    QVERIFY(!Options.CheckBox1->isChecked());
    QVERIFY(!Options.CheckBox2->isChecked());
    QVERIFY(!Options.CheckBox3->isChecked());

    QCOMPARE(Options.SpinEdit2->minimum(), 0);
    QCOMPARE(Options.SpinEdit2->maximum(), 100000000);
    QCOMPARE(Options.SpinEdit2->singleStep(), 1000);
    QCOMPARE(Options.FilterSettings(), TProjectFilterSettings());
}

void TOptionsTest::textsFitTheirControls()
{
    TFrmOptions Options;
    Options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Options));
    const QRect Page = Options.TabSheet1->rect();
    for (QWidget *Control :
         {static_cast<QWidget *>(Options.Label2), static_cast<QWidget *>(Options.CheckBox1),
          static_cast<QWidget *>(Options.CheckBox3), static_cast<QWidget *>(Options.SpinEdit1),
          static_cast<QWidget *>(Options.CheckBox2)}) {
        QVERIFY2(Control->width() >= Control->sizeHint().width(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Control->height() >= Control->sizeHint().height(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Page.contains(Control->geometry()), qPrintable(Control->objectName()));
    }
    QVERIFY(Options.Label2->geometry().right() < Options.SpinEdit1->x());
    QVERIFY(Options.CheckBox1->geometry().bottom() < Options.CheckBox3->y());
    QVERIFY(Options.CheckBox2->geometry().bottom() < Options.CheckListBox1->y());
    QVERIFY(Options.TabSheet2->rect().contains(Options.CheckListBox1->geometry()));

    // The filter page: its fields show the largest budget in full.
    Options.SpinEdit2->setValue(Options.SpinEdit2->maximum());
    const QList<QWidget *> Filter = {Options.Label3, Options.Edit1,     Options.Label4,
                                     Options.Edit2,  Options.SpinEdit2, Options.CheckBox4};
    for (QWidget *Control : Filter) {
        QVERIFY2(Control->width() >= Control->sizeHint().width(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Control->height() >= Control->sizeHint().height(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Options.TabSheet3->rect().contains(Control->geometry()),
                 qPrintable(Control->objectName()));
    }
    for (qsizetype I = 0; I + 1 < Filter.size(); ++I) {
        QVERIFY2(Filter.at(I)->geometry().bottom() < Filter.at(I + 1)->y(),
                 qPrintable(Filter.at(I)->objectName()));
    }
}

void TOptionsTest::accessibleNames()
{
    TFrmOptions Options;
    QCOMPARE(Options.SpinEdit1->accessibleName(), Options.Label2->text());
    QCOMPARE(Options.Label2->buddy(), Options.SpinEdit1);
    // The autostart box keeps its name of old (see layout).
    for (QCheckBox *Box : {Options.CheckBox2, Options.CheckBox3, Options.CheckBox4}) {
        QCOMPARE(Box->accessibleName(), Box->text().replace(u'\n', u' '));
    }
    const QList<std::pair<QLabel *, QWidget *>> Fields = {{Options.Label3, Options.Edit1},
                                                          {Options.Label4, Options.Edit2},
                                                          {Options.Label5, Options.SpinEdit2}};
    for (const auto &[Label, Field] : Fields) {
        QCOMPARE(Field->accessibleName(), Label->text());
        QCOMPARE(Label->accessibleName(), Label->text());
        QCOMPARE(Label->buddy(), Field);
    }
    for (const QWidget *Control :
         {static_cast<QWidget *>(&Options), static_cast<QWidget *>(Options.PageControl1),
          Options.TabSheet1, Options.TabSheet2, Options.TabSheet3,
          static_cast<QWidget *>(Options.Label2), static_cast<QWidget *>(Options.CheckListBox1)}) {
        QVERIFY2(!Control->accessibleName().isEmpty(), qPrintable(Control->objectName()));
    }
}

void TOptionsTest::refreshTyping_data()
{
    QTest::addColumn<QString>("Keys");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<int>("Value");
    QTest::newRow("in range") << QStringLiteral("25") << QStringLiteral("25") << 25;
    QTest::newRow("above 60") << QStringLiteral("70") << QStringLiteral("70") << 60;
    QTest::newRow("far above") << QStringLiteral("999") << QStringLiteral("999") << 60;
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0") << 1;
    QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("-5") << 1;
    QTest::newRow("plus sign") << QStringLiteral("+7") << QStringLiteral("+7") << 7;
    QTest::newRow("decimal") << QStringLiteral("2.5") << QStringLiteral("2.5") << 1;
    QTest::newRow("letters dropped") << QStringLiteral("1a2 b") << QStringLiteral("12") << 12;
    QTest::newRow("only a sign") << QStringLiteral("-") << QStringLiteral("-") << 1;
}

void TOptionsTest::refreshTyping()
{
    QFETCH(QString, Keys);
    QFETCH(QString, Typed);
    QFETCH(int, Value);
    TFrmOptions Options;
    Options.SpinEdit1->setLocale(QLocale::c());
    Options.SetRefresh(33);
    Options.show();
    QVERIFY(QTest::qWaitForWindowActive(&Options));
    Options.SpinEdit1->setFocus();
    QLineEdit *Field = Options.SpinEdit1->findChild<QLineEdit *>();
    QVERIFY(Field != nullptr);
    Field->selectAll();
    Field->del();

    QTest::keyClicks(Options.SpinEdit1, Keys);
    QCOMPARE(Field->text(), Typed);
    // Leaving the field brings its value into range.
    Options.CheckBox1->setFocus();
    QTRY_VERIFY(!Options.SpinEdit1->hasFocus());
    QCOMPARE(Options.SpinEdit1->value(), Value);
    QCOMPARE(Field->text(), QString::number(Value));
}

void TOptionsTest::setRefresh_data()
{
    QTest::addColumn<int>("Given");
    QTest::addColumn<int>("Value");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("30") << 30 << 30;
    QTest::newRow("60") << 60 << 60;
    QTest::newRow("500") << 500 << 60;
    QTest::newRow("-3") << -3 << 1;
}

void TOptionsTest::setRefresh()
{
    QFETCH(int, Given);
    QFETCH(int, Value);
    TFrmOptions Options;
    Options.SetRefresh(Given);
    QCOMPARE(Options.SpinEdit1->value(), Value);
}

void TOptionsTest::autostartBoxActsAtOnce()
{
    TProgramFolder Program;
    TFrmOptions Options;
    Options.ProgramPath = Program.Services.ProgramPath;

    QTest::mouseClick(Options.CheckBox1, Qt::LeftButton);
    QVERIFY(Options.CheckBox1->isChecked());
    QFile Entry(Program.AutostartEntry());
    QVERIFY(Entry.open(QIODevice::ReadOnly));
    QVERIFY(Entry.readAll().contains("Exec=" + QFile::encodeName(Program.Services.ProgramPath)));
    Entry.close();

    QTest::mouseClick(Options.CheckBox1, Qt::LeftButton);
    QVERIFY(!Options.CheckBox1->isChecked());
    QVERIFY(!QFile::exists(Program.AutostartEntry()));
}

void TOptionsTest::autostartWriteFailureIsReported()
{
    TProgramFolder Program;
    // The autostart folder cannot be made: its parent is a regular file.
    const QString Blocker = Program.Config.filePath(QStringLiteral("file"));
    {
        QFile File(Blocker);
        QVERIFY(File.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Blocker));
    TErrorRecorder Errors;
    TFrmOptions Options;
    Options.ProgramPath = Program.Services.ProgramPath;

    Options.CheckBox1->setChecked(true);
    QCOMPARE(Errors.Reports.size(), 1);
    QVERIFY(Errors.Reports.first().contains(QStringLiteral("TarvolinkNotify")));
}

void TOptionsTest::selectAll()
{
    TFrmOptions Options;
    AddCategories(Options, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Options.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    Options.PageControl1->setCurrentWidget(Options.TabSheet2);
    Options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Options));
    // On the box's mark: a check box reacts to its mark and its text only.
    const QPoint Mark(6, Options.CheckBox2->height() / 2);

    QTest::mouseClick(Options.CheckBox2, Qt::LeftButton, {}, Mark);
    QCOMPARE(Marks(Options), QList<bool>({true, true, true}));
    Options.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(Options.CheckBox2, Qt::LeftButton, {}, Mark);
    QCOMPARE(Marks(Options), QList<bool>({false, false, false}));
    QVERIFY(!Options.IsWatched(3));
    QVERIFY(!Options.IsWatched(-1));
}

void TOptionsTest::stayOnTopBox()
{
    TFrmOptions Options;
    QList<bool> Calls;
    Options.OnStayOnTop = [&Calls](bool OnTop) { Calls.append(OnTop); };
    QTest::mouseClick(Options.CheckBox3, Qt::LeftButton);
    QTest::mouseClick(Options.CheckBox3, Qt::LeftButton);
    QCOMPARE(Calls, QList<bool>({true, false}));
}

void TOptionsTest::stayOnTopSwitchesTheWindow()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    const auto Form = Program.StartWithOneCategory(Server.Url(QString()));
    QVERIFY(Form);

    Form->FrmOptions->CheckBox3->setChecked(true);
    QVERIFY(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Form->FrmOptions->CheckBox3->setChecked(false);
    QVERIFY(!Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TOptionsTest::closingWritesTheSettings()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath,
                 THttpServer::TReply::Ok(FeedOf(
                     {{QStringLiteral("Сайт"), QStringLiteral("http://x/p/1"),
                       QStringLiteral("Sat, 08 May 2010 12:40:00 +0400"), QStringLiteral("5")}})));
    TProgramFolder Program;
    Program.WriteCategories("Сайты под ключ=5\nДизайн=7\nПереводы=16\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\nRefresh=15\ncategory_id_5=1\n");
    // The first poll finds nothing: the system is offline.
    Program.Services.IsOnline = [] { return false; };
    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    TFrmOptions &Options = *Form->FrmOptions;

    QList<int> AddedWhileOpen;
    Program.Dialogs.OnModal = [&](QDialog *Dialog) {
        QCOMPARE(Dialog, &Options);
        // The feed reading takes the check marks as they are, before the dialog closes.
        Options.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
        Form->UpdateAction->trigger();
        AddedWhileOpen.append(Form->Projects.Count());
        Options.CheckListBox1->item(0)->setCheckState(Qt::Checked);
        Form->UpdateAction->trigger();
        AddedWhileOpen.append(Form->Projects.Count());

        Options.CheckListBox1->item(1)->setCheckState(Qt::Checked);
        Options.CheckBox3->setChecked(true);
        // A value still being typed when the dialog closes counts, brought into range.
        QLineEdit *Field = Options.SpinEdit1->findChild<QLineEdit *>();
        Field->setText(QStringLiteral("75"));
    };

    Form->OptionsAction->trigger();
    QCOMPARE(Program.Dialogs.Shown.size(), 1);
    QCOMPARE(AddedWhileOpen, QList<int>({0, 1}));
    const TIniFile Ini(Program.IniPath());
    QCOMPARE(Ini.ReadString(QStringLiteral("Options"), QStringLiteral("Refresh"), {}),
             QStringLiteral("60"));
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("StayOnTop"), {}),
             QStringLiteral("1"));
    QCOMPARE(Ini.ReadString(QStringLiteral("Options"), QStringLiteral("category_id_5"), {}),
             QStringLiteral("1"));
    QCOMPARE(Ini.ReadString(QStringLiteral("Options"), QStringLiteral("category_id_7"), {}),
             QStringLiteral("1"));
    QCOMPARE(Ini.ReadString(QStringLiteral("Options"), QStringLiteral("category_id_16"), {}),
             QStringLiteral("0"));
    // The select-all box is not stored; the interval waits for the next start.
    QVERIFY(!Program.Read(QStringLiteral("tarvolink-notify.INI")).contains("Выбрать"));
    QCOMPARE(Form->Update()->Timer1.interval(), 15 * 60000);

    // Unchecking and closing again stores "0"; the categories keep their order.
    Program.Dialogs.OnModal = [&Options](QDialog *) {
        Options.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
        Options.CheckBox3->setChecked(false);
    };
    Form->OptionsAction->trigger();
    const QByteArray Text = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    QVERIFY(Text.contains("category_id_5=0\n"));
    QVERIFY(Text.contains("StayOnTop=0\n"));
    QVERIFY(Text.indexOf("Refresh=") < Text.indexOf("category_id_5="));
    QVERIFY(Text.indexOf("category_id_5=") < Text.indexOf("category_id_7="));
    QVERIFY(Text.indexOf("category_id_7=") < Text.indexOf("category_id_16="));
}

void TOptionsTest::closingReportsAWriteFailure()
{
    TProgramFolder Program;
    Program.WriteCategories("Дизайн=7\n");
    // The settings file cannot be written: a folder stands in its place.
    QVERIFY(QDir().mkpath(Program.IniPath()));
    Program.Services.IsOnline = [] { return false; };
    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    TErrorRecorder Errors;

    Form->OptionsAction->trigger();
    QCOMPARE(Program.Dialogs.Shown.size(), 1);
    QCOMPARE(Errors.Reports.size(), 1);
    QVERIFY2(
        Errors.Reports.first().startsWith(QStringLiteral("Не удалось записать файл настроек %1: ")
                                              .arg(QDir::toNativeSeparators(Program.IniPath()))),
        qPrintable(Errors.Reports.first()));
    QVERIFY(!Form->FrmOptions->isVisible());
    // The program goes on: the command works again, and the same failure is not told again.
    Form->OptionsAction->trigger();
    QCOMPARE(Program.Dialogs.Shown.size(), 2);
    QCOMPARE(Errors.Reports.size(), 1);
}

// Every setting goes in one replacement of the file: with a thousand categories the file is
// replaced once, and a write that fails on the way leaves every old value.
void TOptionsTest::closingWritesAllOrNothing()
{
    TProgramFolder Program;
    QByteArray Categories;
    QByteArray Old = "[Options]\nRefresh=5\n";
    for (int I = 0; I < 1000; ++I) {
        Categories += "Категория " + QByteArray::number(I) + '=' + QByteArray::number(I) + '\n';
        Old += "category_id_" + QByteArray::number(I) + "=0\n";
    }
    Program.WriteCategories(Categories);
    Program.WriteIni(QUrl(QStringLiteral("http://127.0.0.1:9")), Old);
    Program.Services.IsOnline = [] { return false; };
    bool Started = false;
    const auto Form = Program.Start(&Started);
    QVERIFY(Started);
    TFrmOptions &Options = *Form->FrmOptions;
    const QByteArray Before = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    TReplacements Replaced(Program.IniPath());
    QVERIFY(Replaced.IsValid());

    {
        TErrorRecorder Errors;
        // The old file would fit, the new one with its long filter does not.
        const TFileSizeLimit Limit(static_cast<rlim_t>(Before.size() + 100));
        Program.Dialogs.OnModal = [&Options](QDialog *) {
            Options.CheckBox2->click();
            Options.Edit1->setText(QString(1000, u'ж'));
        };
        Form->OptionsAction->trigger();
        QCOMPARE(Errors.Reports.size(), 1);
        QVERIFY2(Errors.Reports.first().endsWith(SystemErrorText(EFBIG)),
                 qPrintable(Errors.Reports.first()));
    }
    QCOMPARE(Program.Read(QStringLiteral("tarvolink-notify.INI")), Before);
    QCOMPARE(Replaced.Take(), 0);

    Program.Dialogs.OnModal = nullptr;
    Form->OptionsAction->trigger();
    QCOMPARE(Replaced.Take(), 1);
    const TIniFile Ini(Program.IniPath());
    for (const int I : {0, 500, 999}) {
        QVERIFY(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_%1").arg(I),
                             false));
    }
    QCOMPARE(Ini.ReadString(QStringLiteral("Filter"), QStringLiteral("Include"), {}),
             QString(1000, u'ж'));
}

void TOptionsTest::filterPageIsLoadedAtStart_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<int>("minBudget");
    QTest::addColumn<bool>("hideNoBudget");
    QTest::newRow("no section") << QByteArray() << QString() << QString() << 0 << false;
    QTest::newRow("every key")
        << QByteArray("[Filter]\nInclude=Битрикс, вёрстка\nExclude=WordPress\nMinBudget=15000\n"
                      "HideNoBudget=1\n")
        << QStringLiteral("Битрикс, вёрстка") << QStringLiteral("WordPress") << 15000 << true;
    QTest::newRow("quoted texts")
        << QByteArray("[Filter]\nInclude=\" сайт, \"\nExclude=\"\"под ключ\"\"\n") << " сайт, "
        << "\"под ключ\"" << 0 << false;
    QTest::newRow("values that do not read")
        << QByteArray("[Filter]\nMinBudget=много\nHideNoBudget=да\n") << QString() << QString() << 0
        << false;
    QTest::newRow("budget above the range") << QByteArray("[Filter]\nMinBudget=500000000\n")
                                            << QString() << QString() << 100000000 << false;
    QTest::newRow("negative budget")
        << QByteArray("[Filter]\nMinBudget=-5\n") << QString() << QString() << 0 << false;
}

void TOptionsTest::filterPageIsLoadedAtStart()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, include);
    QFETCH(QString, exclude);
    QFETCH(int, minBudget);
    QFETCH(bool, hideNoBudget);
    TProgramFolder Program;
    Program.Services.IsOnline = [] { return false; };
    const auto Form = Program.StartWithOneCategory(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                   "[Options]\ncategory_id_7=1\n" + lines);
    QVERIFY(Form);
    const TFrmOptions &Options = *Form->FrmOptions;
    QCOMPARE(Options.Edit1->text(), include);
    QCOMPARE(Options.Edit2->text(), exclude);
    QCOMPARE(Options.SpinEdit2->value(), minBudget);
    QCOMPARE(Options.CheckBox4->isChecked(), hideNoBudget);
}

void TOptionsTest::closingWritesTheFilter()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath,
                 THttpServer::TReply::Ok(FeedOf(
                     {{QStringLiteral("Сайт на Битриксе"), QStringLiteral("http://x/p/1"),
                       QStringLiteral("Sat, 08 May 2010 12:40:00 +0400"), QStringLiteral("7")}})));
    TProgramFolder Program;
    Program.Services.IsOnline = [] { return false; };
    const auto Form = Program.StartWithOneCategory(
        Server.Url(QString()), "[Options]\ncategory_id_7=1\n[Filter]\nExclude=битрикс\n");
    QVERIFY(Form);
    Program.Services.IsOnline = [] { return true; };
    TFrmOptions &Options = *Form->FrmOptions;

    QList<int> AddedWhileOpen;
    Program.Dialogs.OnModal = [&](QDialog *) {
        // The feed reading takes the filter page as it is, before the dialog closes.
        Form->UpdateAction->trigger();
        AddedWhileOpen.append(Form->Projects.Count());
        Options.Edit2->clear();
        Form->UpdateAction->trigger();
        AddedWhileOpen.append(Form->Projects.Count());

        // Texts are kept as typed, also with blanks and quotes around them; a line break
        // pasted into a field cannot end the line in the file.
        Options.Edit1->setText(QStringLiteral(" \"сайт\", лендинг "));
        Options.Edit2->setText(QStringLiteral("wordpress\n[Main]\nSite=http://127.0.0.1:1"));
        Options.CheckBox4->setChecked(true);
        // A budget still being typed when the dialog closes counts.
        Options.SpinEdit2->findChild<QLineEdit *>()->setText(QStringLiteral("25000"));
    };
    Form->OptionsAction->trigger();
    QCOMPARE(AddedWhileOpen, QList<int>({0, 1}));

    const TIniFile Ini(Program.IniPath());
    const TProjectFilterSettings Expected = {
        QStringLiteral(" \"сайт\", лендинг "),
        QStringLiteral("wordpress [Main] Site=http://127.0.0.1:1"), 25000, true};
    QCOMPARE(ReadFilterSettings(Ini), Expected);
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), {}),
             Server.Url(QString()).toString(QUrl::StripTrailingSlash));
    const QByteArray Text = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    QVERIFY(Text.contains("MinBudget=25000\n"));
    QVERIFY(Text.contains("HideNoBudget=1\n"));

    // The next start shows the same values.
    bool Started = false;
    const auto Next = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Next->FrmOptions->FilterSettings(), Expected);

    // Clearing the page stores the empty filter.
    Program.Dialogs.OnModal = [&Options](QDialog *) {
        Options.SetFilterSettings(TProjectFilterSettings());
    };
    Form->OptionsAction->trigger();
    QCOMPARE(ReadFilterSettings(Ini), TProjectFilterSettings());
}

QTEST_MAIN(TOptionsTest)
#include "tst_options.moc"
