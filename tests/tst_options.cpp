// The options dialog: its layout, the refresh field, the boxes' click handlers and what
// closing it writes.

#include "AppHarness.h"

#include "base/SafeFile.h"
#include "settings/CategoryList.h"
#include "settings/FilterSettings.h"
#include "settings/IniFile.h"
#include "settings/OptionsDialog.h"
#include "tests/support/FileWatch.h"
#include "tests/support/HttpServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <cerrno>

namespace {

// The local server answers the feed at this path, while the settings name only the server's
// address, so a project is found only if the program asks for this same path.
const QByteArray FeedPath = "/rss/projects.rss";

// Puts the categories Names, none watched, into Categories, which the dialog shows.
void AddCategories(TOptionsDialog &Options, TCategoryList &Categories, const QStringList &Names)
{
    // The number after the sign is the category's id, here its place plus one: A, B and C become
    // "A=1", "B=2" and "C=3". The size is read before the line is appended.
    QStringList Lines;
    for (const QString &Name : Names) {
        Lines.append(Name + QStringLiteral("=") + QString::number(Lines.size() + 1));
    }
    // The callback decides whether a category starts watched. It ignores its arguments and answers
    // false, so no test depends on marks left from elsewhere.
    Categories.Assign(Lines, [](int, const QString &) { return false; });
    // The dialog takes a pointer, so a click in it changes the caller's list and a test can read
    // the result there.
    Options.SetCategories(&Categories);
}

// Collects the check marks in list order, so that one comparison covers the whole list: a mark set
// on a wrong entry fails as surely as a missing one. No categories give an empty result.
QList<bool> Marks(const TCategoryList &Categories)
{
    QList<bool> Result;
    for (int I = 0; I < Categories.Count(); ++I) {
        Result.append(Categories.IsWatched(I));
    }
    return Result;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. The tests of layout and single controls use a bare TOptionsDialog; those of stored
// settings start the whole program in a TProgramFolder and open the dialog through its Options
// action. No state is kept in the class itself, so every test builds what it needs.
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
    void checkListMarksCategories();
    void stayOnTopBox();
    void stayOnTopSwitchesTheWindow();
    void closingWritesTheSettings();
    void closingReportsAWriteFailure();
    void closingWritesAllOrNothing();
    void filterPageIsLoadedAtStart_data();
    void filterPageIsLoadedAtStart();
    void closingWritesTheFilter();
};

// The dialog is never shown here, so the places, sizes and values are those its construction
// leaves.
void TOptionsTest::layout()
{
    TOptionsDialog Options;
    QCOMPARE(Options.windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(Options.size(), QSize(265, 401));
    // Equal smallest and largest sizes mean that the dialog cannot be resized, which the fixed
    // places of the controls rely on.
    QCOMPARE(Options.minimumSize(), Options.maximumSize());
    // The font is set in pixels, not points, so the text keeps its proportion to controls that are
    // placed in pixels as well.
    QCOMPARE(Options.font().pixelSize(), 11);
    QCOMPARE(Options.Controls().Pages->geometry(), QRect(0, 0, 265, 401));
    QCOMPARE(Options.Controls().Pages->count(), 3);
    QCOMPARE(Options.Controls().Pages->tabText(0), QStringLiteral("Общие"));
    QCOMPARE(Options.Controls().Pages->tabText(1), QStringLiteral("Категории"));
    QCOMPARE(Options.Controls().Pages->tabText(2), QStringLiteral("Фильтр"));
    // The titles above and the pages here are checked by the same index, so a page put under
    // another's title fails.
    QCOMPARE(Options.Controls().Pages->widget(0), Options.Controls().GeneralPage);
    QCOMPARE(Options.Controls().Pages->widget(1), Options.Controls().CategoriesPage);
    QCOMPARE(Options.Controls().Pages->widget(2), Options.Controls().FilterPage);
    QCOMPARE(Options.Controls().Pages->currentIndex(), 0);

    QCOMPARE(Options.Controls().RefreshLabel->text(),
             QStringLiteral("Обновлять данные через (мин.)"));
    // On this desktop the autostart box speaks of logging in, and a screen reader reads what
    // it shows; code finds it by its object name.
    QCOMPARE(Options.Controls().AutostartBox->text(),
             QStringLiteral("Запускать при входе в систему"));
    QCOMPARE(Options.Controls().AutostartBox->accessibleName(),
             QStringLiteral("Запускать при входе в систему"));
    QCOMPARE(Options.findChild<QCheckBox *>(QStringLiteral("CheckBox1")),
             Options.Controls().AutostartBox);
    QCOMPARE(Options.Controls().StayOnTopBox->text(), QStringLiteral("Поверх других окон"));
    QCOMPARE(Options.Controls().SelectAllBox->text(), QStringLiteral("Выбрать все"));
    // A widget's place is relative to its parent, so the places checked further down mean
    // something only once each control is known to sit on its own page.
    QCOMPARE(Options.Controls().RefreshLabel->parentWidget(), Options.Controls().GeneralPage);
    QCOMPARE(Options.Controls().RefreshField->parentWidget(), Options.Controls().GeneralPage);
    QCOMPARE(Options.Controls().AutostartBox->parentWidget(), Options.Controls().GeneralPage);
    QCOMPARE(Options.Controls().StayOnTopBox->parentWidget(), Options.Controls().GeneralPage);
    QCOMPARE(Options.Controls().SelectAllBox->parentWidget(), Options.Controls().CategoriesPage);
    QCOMPARE(Options.Controls().CategoryList->parentWidget(), Options.Controls().CategoriesPage);
    QCOMPARE(Options.Controls().IncludeLabel->text(),
             QStringLiteral("Показывать только проекты со словами:"));
    QCOMPARE(Options.Controls().ExcludeLabel->text(),
             QStringLiteral("Не показывать проекты со словами:"));
    QCOMPARE(Options.Controls().MinBudgetLabel->text(), QStringLiteral("Бюджет не меньше (руб.):"));
    // Its text may take two lines.
    QCOMPARE(Options.Controls().HideNoBudgetBox->text().replace(u'\n', u' '),
             QStringLiteral("Скрывать проекты без указанного бюджета"));
    // A braced list in a loop needs one element type. The controls are of different classes, hence
    // the casts to their common base.
    for (const QWidget *Control : {static_cast<QWidget *>(Options.Controls().IncludeLabel),
                                   static_cast<QWidget *>(Options.Controls().IncludeField),
                                   static_cast<QWidget *>(Options.Controls().ExcludeLabel),
                                   static_cast<QWidget *>(Options.Controls().ExcludeField),
                                   static_cast<QWidget *>(Options.Controls().MinBudgetLabel),
                                   static_cast<QWidget *>(Options.Controls().MinBudgetField),
                                   static_cast<QWidget *>(Options.Controls().HideNoBudgetBox)}) {
        // All the controls fail on this one line, so the message carries the object name to tell
        // which it was.
        QVERIFY2(Control->parentWidget() == Options.Controls().FilterPage,
                 qPrintable(Control->objectName()));
    }

    // Places as designed; a control may grow where its text needs more room.
    QCOMPARE(Options.Controls().RefreshLabel->pos(), QPoint(16, 24));
    // Only the row is exact. The field may move right of 184 when the label before it needs more
    // room.
    QCOMPARE(Options.Controls().RefreshField->y(), 16);
    QVERIFY(Options.Controls().RefreshField->x() >= 184);
    QCOMPARE(Options.Controls().RefreshField->width(), 41);
    QVERIFY(Options.Controls().RefreshField->height() >= 22);
    QCOMPARE(Options.Controls().AutostartBox->pos(), QPoint(16, 56));
    QVERIFY(Options.Controls().AutostartBox->width() >= 209);
    QCOMPARE(Options.Controls().StayOnTopBox->pos(), QPoint(16, 80));
    QCOMPARE(Options.Controls().SelectAllBox->pos(), QPoint(16, 16));
    QVERIFY(Options.Controls().SelectAllBox->width() >= 225);
    // The right edge is 13 + 228 = 241, the same as that of a field 225 wide placed at 16.
    QCOMPARE(Options.Controls().CategoryList->geometry(), QRect(13, 40, 228, 321));
    QCOMPARE(Options.Controls().IncludeLabel->pos(), QPoint(16, 16));
    QCOMPARE(Options.Controls().IncludeField->pos(), QPoint(16, 32));
    QCOMPARE(Options.Controls().IncludeField->width(), 225);
    QVERIFY(Options.Controls().IncludeField->height() >= 21);
    QCOMPARE(Options.Controls().ExcludeLabel->pos(), QPoint(16, 64));
    QCOMPARE(Options.Controls().ExcludeField->pos(), QPoint(16, 80));
    QCOMPARE(Options.Controls().ExcludeField->width(), 225);
    QCOMPARE(Options.Controls().MinBudgetLabel->pos(), QPoint(16, 112));
    QCOMPARE(Options.Controls().MinBudgetField->pos(), QPoint(16, 128));
    QVERIFY(Options.Controls().MinBudgetField->width() >= 89);
    QCOMPARE(Options.Controls().HideNoBudgetBox->pos(), QPoint(16, 160));
    QVERIFY(Options.Controls().HideNoBudgetBox->width() >= 225);

    QCOMPARE(Options.Controls().RefreshField->minimum(), 1);
    QCOMPARE(Options.Controls().RefreshField->maximum(), 60);
    // Nothing has set an interval yet, so the field stands at its smallest value, not at 0.
    QCOMPARE(Options.Controls().RefreshField->value(), 1);
    QVERIFY(!Options.Controls().AutostartBox->isChecked());
    QVERIFY(!Options.Controls().SelectAllBox->isChecked());
    QVERIFY(!Options.Controls().StayOnTopBox->isChecked());

    QCOMPARE(Options.Controls().MinBudgetField->minimum(), 0);
    QCOMPARE(Options.Controls().MinBudgetField->maximum(), 100000000);
    QCOMPARE(Options.Controls().MinBudgetField->singleStep(), 1000);
    // An untouched page reads back as default settings. closingWritesTheFilter relies on the same
    // equality when it clears the page.
    QCOMPARE(Options.FilterSettings(), TProjectFilterSettings());
}

// Compares each control with its size hint, the room that the current style and font ask for, and
// then checks that neighbours do not run into each other. A longer text or a larger font shows up
// here, not in layout.
void TOptionsTest::textsFitTheirControls()
{
    TOptionsDialog Options;
    Options.show();
    // Style and font are settled when a window is shown, so the sizes are measured only
    // afterwards.
    QVERIFY(QTest::qWaitForWindowExposed(&Options));
    const QRect Page = Options.Controls().GeneralPage->rect();
    for (QWidget *Control : {static_cast<QWidget *>(Options.Controls().RefreshLabel),
                             static_cast<QWidget *>(Options.Controls().AutostartBox),
                             static_cast<QWidget *>(Options.Controls().StayOnTopBox),
                             static_cast<QWidget *>(Options.Controls().RefreshField),
                             static_cast<QWidget *>(Options.Controls().SelectAllBox)}) {
        QVERIFY2(Control->width() >= Control->sizeHint().width(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Control->height() >= Control->sizeHint().height(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Page.contains(Control->geometry()), qPrintable(Control->objectName()));
    }
    // A rectangle's right edge is x + width - 1, so a strict comparison lets the two touch but not
    // overlap. With the label at 16 and the field at 184 the label may be 168 wide: 16 + 168 - 1 =
    // 183.
    QVERIFY(Options.Controls().RefreshLabel->geometry().right() <
            Options.Controls().RefreshField->x());
    // The boxes start at 56 and 80, so the upper one may be at most 24 high: 56 + 24 - 1 = 79.
    QVERIFY(Options.Controls().AutostartBox->geometry().bottom() <
            Options.Controls().StayOnTopBox->y());
    QVERIFY(Options.Controls().SelectAllBox->geometry().bottom() <
            Options.Controls().CategoryList->y());
    QVERIFY(Options.Controls().CategoriesPage->rect().contains(
        Options.Controls().CategoryList->geometry()));

    // The filter page: its fields show the largest budget in full.
    Options.Controls().MinBudgetField->setValue(Options.Controls().MinBudgetField->maximum());
    // The order is from top to bottom, as the last loop compares each entry with the one after it.
    // A new control has to go in at its place on the page.
    const QList<QWidget *> Filter = {
        Options.Controls().IncludeLabel,   Options.Controls().IncludeField,
        Options.Controls().ExcludeLabel,   Options.Controls().ExcludeField,
        Options.Controls().MinBudgetField, Options.Controls().HideNoBudgetBox};
    for (QWidget *Control : Filter) {
        QVERIFY2(Control->width() >= Control->sizeHint().width(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Control->height() >= Control->sizeHint().height(),
                 qPrintable(Control->objectName()));
        QVERIFY2(Options.Controls().FilterPage->rect().contains(Control->geometry()),
                 qPrintable(Control->objectName()));
    }
    // Stops one short of the end, because each step also reads the next entry: six controls make
    // five pairs.
    for (qsizetype I = 0; I + 1 < Filter.size(); ++I) {
        // The tightest pairs are a label and the field under it. The first label starts at 16 and
        // its field at 32, so the label may be at most 16 high.
        QVERIFY2(Filter.at(I)->geometry().bottom() < Filter.at(I + 1)->y(),
                 qPrintable(Filter.at(I)->objectName()));
    }
}

// A screen reader says the accessible name, so it has to match the text a sighted user sees. Where
// a control shows no text of its own, its label's text is taken.
void TOptionsTest::accessibleNames()
{
    TOptionsDialog Options;
    QCOMPARE(Options.Controls().RefreshField->accessibleName(),
             Options.Controls().RefreshLabel->text());
    // The buddy ties the label to its field, both for a screen reader and for a shortcut in the
    // label's text.
    QCOMPARE(Options.Controls().RefreshLabel->buddy(), Options.Controls().RefreshField);
    // The autostart box keeps its name of old (see layout).
    for (QCheckBox *Box : {Options.Controls().SelectAllBox, Options.Controls().StayOnTopBox,
                           Options.Controls().HideNoBudgetBox}) {
        // A text broken over two lines is spoken as one, so the line break becomes a blank before
        // the comparison. text() returns a copy, so the box itself stays as it is.
        QCOMPARE(Box->accessibleName(), Box->text().replace(u'\n', u' '));
    }
    const QList<std::pair<QLabel *, QWidget *>> Fields = {
        {Options.Controls().IncludeLabel, Options.Controls().IncludeField},
        {Options.Controls().ExcludeLabel, Options.Controls().ExcludeField},
        {Options.Controls().MinBudgetLabel, Options.Controls().MinBudgetField}};
    for (const auto &[Label, Field] : Fields) {
        QCOMPARE(Field->accessibleName(), Label->text());
        QCOMPARE(Label->accessibleName(), Label->text());
        QCOMPARE(Label->buddy(), Field);
    }
    // These have no single visible text to compare with, so it is enough that the name is not
    // empty. The pages need no cast, being plain QWidget pointers already.
    for (const QWidget *Control :
         {static_cast<QWidget *>(&Options), static_cast<QWidget *>(Options.Controls().Pages),
          Options.Controls().GeneralPage, Options.Controls().CategoriesPage,
          Options.Controls().FilterPage, static_cast<QWidget *>(Options.Controls().RefreshLabel),
          static_cast<QWidget *>(Options.Controls().CategoryList)}) {
        QVERIFY2(!Control->accessibleName().isEmpty(), qPrintable(Control->objectName()));
    }
}

// Keys are the keys pressed, Typed is the text the field then shows, and Value is what remains
// once the field loses the focus. The gap between the last two is the point: typing is left alone
// and corrected only on leaving.
void TOptionsTest::refreshTyping_data()
{
    QTest::addColumn<QString>("Keys");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<int>("Value");
    QTest::newRow("in range") << QStringLiteral("25") << QStringLiteral("25") << 25;
    // The text stays "70" while the user is typing and becomes 60, the upper end, on leaving.
    QTest::newRow("above 60") << QStringLiteral("70") << QStringLiteral("70") << 60;
    QTest::newRow("far above") << QStringLiteral("999") << QStringLiteral("999") << 60;
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0") << 1;
    QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("-5") << 1;
    QTest::newRow("plus sign") << QStringLiteral("+7") << QStringLiteral("+7") << 7;
    // A fraction may be typed but is no whole number, so the result is the smallest value, 1, and
    // not 2.
    QTest::newRow("decimal") << QStringLiteral("2.5") << QStringLiteral("2.5") << 1;
    // Letters and blanks are refused key by key, so of "1a2 b" only "12" gets into the field.
    QTest::newRow("letters dropped") << QStringLiteral("1a2 b") << QStringLiteral("12") << 12;
    // A sign alone holds no number. The field falls to 1 and does not go back to the 33 it had
    // before.
    QTest::newRow("only a sign") << QStringLiteral("-") << QStringLiteral("-") << 1;
}

void TOptionsTest::refreshTyping()
{
    QFETCH(QString, Keys);
    QFETCH(QString, Typed);
    QFETCH(int, Value);
    TOptionsDialog Options;
    // Signs, digits and the decimal point depend on the locale, so it is fixed here to keep the
    // rows independent of the machine.
    Options.Controls().RefreshField->setLocale(QLocale::c());
    // No row expects 33, so a field that merely kept or restored its old value cannot pass.
    Options.SetRefresh(33);
    Options.show();
    // Being visible is not enough: a control gets the keyboard focus only in an active window, and
    // this test turns on gaining and losing it.
    QVERIFY(QTest::qWaitForWindowActive(&Options));
    Options.Controls().RefreshField->setFocus();
    // A spin box edits through an inner line edit. Its text shows what was typed, while value()
    // gives only the number made of it.
    QLineEdit *Field = Options.Controls().RefreshField->findChild<QLineEdit *>();
    QVERIFY(Field != nullptr);
    // Emptied first, so that the keys make up the whole text and are not added to "33".
    Field->selectAll();
    Field->del();

    QTest::keyClicks(Options.Controls().RefreshField, Keys);
    QCOMPARE(Field->text(), Typed);
    // Leaving the field brings its value into range.
    Options.Controls().AutostartBox->setFocus();
    // The focus change may need the event loop, which this check runs until the field has lost it
    // or the time is up.
    QTRY_VERIFY(!Options.Controls().RefreshField->hasFocus());
    QCOMPARE(Options.Controls().RefreshField->value(), Value);
    // The text is rewritten together with the value: "70" turns into "60" and "+7" into "7".
    QCOMPARE(Field->text(), QString::number(Value));
}

// The same range as for typing, but for a value set by code, as from a settings file: 0 and -3
// rise to 1, 500 falls to 60, and both ends, 1 and 60, pass unchanged.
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
    TOptionsDialog Options;
    Options.SetRefresh(Given);
    QCOMPARE(Options.Controls().RefreshField->value(), Value);
}

// The box writes or removes the autostart entry on the click itself. The dialog is not closed
// here, so nothing done on closing can account for the file.
void TOptionsTest::autostartBoxActsAtOnce()
{
    TProgramFolder Program;
    TOptionsDialog Options;
    // Set before the click, because the path goes into the entry that the click writes.
    Options.ProgramPath = Program.Services.ProgramPath;

    QTest::mouseClick(Options.Controls().AutostartBox, Qt::LeftButton);
    QVERIFY(Options.Controls().AutostartBox->isChecked());
    QFile Entry(Program.AutostartEntry());
    QVERIFY(Entry.open(QIODevice::ReadOnly));
    // The path is compared in the file system's encoding, as bytes, since the entry is read as
    // bytes.
    QVERIFY(Entry.readAll().contains("Exec=" + QFile::encodeName(Program.Services.ProgramPath)));
    Entry.close();

    QTest::mouseClick(Options.Controls().AutostartBox, Qt::LeftButton);
    QVERIFY(!Options.Controls().AutostartBox->isChecked());
    // Unchecking removes the file and does not leave an entry that is switched off.
    QVERIFY(!QFile::exists(Program.AutostartEntry()));
}

void TOptionsTest::autostartWriteFailureIsReported()
{
    TProgramFolder Program;
    // The autostart folder cannot be made: its parent is a regular file.
    const QString Blocker = Program.Config.filePath(QStringLiteral("file"));
    {
        // Opening for writing creates the file, and the inner scope closes it. A folder cannot be
        // made below a regular file even by a user with every right, so the failure does not
        // depend on who runs the test.
        QFile File(Blocker);
        QVERIFY(File.open(QIODevice::WriteOnly));
    }
    // Must come before the box is checked: it points the configuration folder at the file made
    // above.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Blocker));
    TErrorRecorder Errors;
    TOptionsDialog Options;
    Options.ProgramPath = Program.Services.ProgramPath;

    // setChecked emits no clicked signal, so the report also shows that the entry is written on
    // the change of the mark and not only on a mouse click.
    Options.Controls().AutostartBox->setChecked(true);
    QCOMPARE(Errors.Reports.size(), 1);
    QVERIFY(Errors.Reports.first().contains(QStringLiteral("TarvolinkNotify")));
}

// The box sets every category to its own new state and does not flip them one by one. Both halves
// start from mixed marks, as from equal ones the two could not be told apart.
void TOptionsTest::selectAll()
{
    TOptionsDialog Options;
    TCategoryList Categories;
    AddCategories(Options, Categories,
                  {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // With B already watched, flipping would give true, false, true; setting gives three times
    // true.
    Categories.SetWatched(1, true);
    // A control on a page that is not in front is hidden and would get no click.
    Options.Controls().Pages->setCurrentWidget(Options.Controls().CategoriesPage);
    Options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Options));
    // On the box's mark: a check box reacts to its mark and its text only.
    const QPoint Mark(6, Options.Controls().SelectAllBox->height() / 2);

    QTest::mouseClick(Options.Controls().SelectAllBox, Qt::LeftButton, {}, Mark);
    QCOMPARE(Marks(Categories), QList<bool>({true, true, true}));
    QVERIFY(Categories.AnyWatched());
    // The box stays checked though A no longer is, so the next click unchecks the box and clears B
    // and C. Flipping would have turned A on again.
    Categories.SetWatched(0, false);
    QTest::mouseClick(Options.Controls().SelectAllBox, Qt::LeftButton, {}, Mark);
    QCOMPARE(Marks(Categories), QList<bool>({false, false, false}));
    QVERIFY(!Categories.AnyWatched());
    // With three categories, 3 is one past the end and -1 lies before the start. Both are answered
    // with false.
    QVERIFY(!Categories.IsWatched(3));
    QVERIFY(!Categories.IsWatched(-1));
}

// The check list marks a category as any check list does: Space on the entry in view, or a
// click on its check mark.
void TOptionsTest::checkListMarksCategories()
{
    TOptionsDialog Options;
    TCategoryList Categories;
    AddCategories(Options, Categories,
                  {QStringLiteral("Дизайн"), QStringLiteral("Переводы"), QStringLiteral("Сайты")});
    QListView *List = Options.Controls().CategoryList;
    Options.Controls().Pages->setCurrentWidget(Options.Controls().CategoriesPage);
    Options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Options));
    // Rows follow the order of the categories, so row 1 is index 1 in the list that Marks reads.
    QCOMPARE(List->model()->index(1, 0).data().toString(), QStringLiteral("Переводы"));
    QCOMPARE(List->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    List->setFocus();
    // Space acts on the current entry, so this picks the one to be marked.
    List->setCurrentIndex(List->model()->index(1, 0));
    QTest::keyClick(List, Qt::Key_Space);
    QCOMPARE(Marks(Categories), QList<bool>({false, true, false}));
    QCOMPARE(List->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // The check mark sits at the start of the entry.
    const QRect Entry = List->visualRect(List->model()->index(2, 0));
    // The view reports an entry's place in its viewport, so the click goes there and not to the
    // list itself. Half the entry's height in from the left falls on the mark: 10 pixels for an
    // entry 20 high.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                      QPoint(Entry.left() + Entry.height() / 2, Entry.center().y()));
    QCOMPARE(Marks(Categories), QList<bool>({false, true, true}));
    List->setCurrentIndex(List->model()->index(2, 0));
    // The keyboard takes back the mark that the mouse set, so both work on one state, and the
    // entry above keeps its own.
    QTest::keyClick(List, Qt::Key_Space);
    QCOMPARE(Marks(Categories), QList<bool>({false, true, false}));
}

// The dialog does not touch any window itself: it hands the new state to OnStayOnTop, and whoever
// set that acts on it.
void TOptionsTest::stayOnTopBox()
{
    TOptionsDialog Options;
    QList<bool> Calls;
    Options.OnStayOnTop = [&Calls](bool OnTop) { Calls.append(OnTop); };
    QTest::mouseClick(Options.Controls().StayOnTopBox, Qt::LeftButton);
    QTest::mouseClick(Options.Controls().StayOnTopBox, Qt::LeftButton);
    // Exactly one call for each click, with the state after it. A second call for the same change
    // would make the list longer and fail.
    QCOMPARE(Calls, QList<bool>({true, false}));
}

void TOptionsTest::stayOnTopSwitchesTheWindow()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    TProgramFolder Program;
    const auto Notifier = Program.StartWithOneCategory(Server.Url(QString()));
    QVERIFY(Notifier);

    // The window stays the one it is: a change of Qt's stay-on-top flag would make it anew,
    // as an ordinary window of the desktop (desktop/X11Window.h).
    const WId Window = Notifier->Window().winId();
    // Goes the whole way from the box through the program's own handler to the window, where
    // stayOnTopBox checks only the first step.
    Notifier->OptionsDialog()->Controls().StayOnTopBox->setChecked(true);
    QVERIFY(Notifier->Window().StaysOnTop());
    Notifier->OptionsDialog()->Controls().StayOnTopBox->setChecked(false);
    QVERIFY(!Notifier->Window().StaysOnTop());
    QVERIFY(!Notifier->Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(Notifier->Window().winId(), Window);
}

// Makes two visits to the dialog through the Options action. On each, OnModal plays the user while
// the dialog is open, and once the action returns the file holds what closing wrote. The first
// visit also reads the feed from within, to show that open changes count at once.
void TOptionsTest::closingWritesTheSettings()
{
    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath,
                 THttpServer::TReply::Ok(FeedOf(
                     {{QStringLiteral("Сайт"), QStringLiteral("http://x/p/1"),
                       QStringLiteral("Sat, 08 May 2010 12:40:00 +0400"), QStringLiteral("5")}})));
    TProgramFolder Program;
    // The ids 5, 7 and 16 belong to the indexes 0, 1 and 2. As they differ, a key written by index
    // instead of id would be noticed.
    Program.WriteCategories("Сайты под ключ=5\nДизайн=7\nПереводы=16\n");
    Program.WriteIni(Server.Url(QString()), "[Options]\nRefresh=15\ncategory_id_5=1\n");
    // The first poll finds nothing: the system is offline.
    Program.Services.IsOnline = [] { return false; };
    bool Started = false;
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    TOptionsDialog &Options = *Notifier->OptionsDialog();

    QList<int> AddedWhileOpen;
    // Called while the dialog is open, so whatever it does falls between opening and closing.
    Program.Dialogs.OnModal = [&](QDialog *Dialog) {
        // A failed comparison leaves only this function, not the test. The failure is still
        // recorded, and the rest of the test runs on.
        QCOMPARE(Dialog, &Options);
        // The feed reading takes the check marks as they are, before the dialog closes.
        Notifier->Categories().SetWatched(0, false);
        // The only project in the feed is of category 5, just unwatched, so nothing is added.
        // After the mark is back, the same action adds it: the counts are 0 and then 1.
        Notifier->Actions().Update->trigger();
        AddedWhileOpen.append(Notifier->Projects().Count());
        Notifier->Categories().SetWatched(0, true);
        Notifier->Actions().Update->trigger();
        AddedWhileOpen.append(Notifier->Projects().Count());

        Notifier->Categories().SetWatched(1, true);
        Options.Controls().StayOnTopBox->setChecked(true);
        // A value still being typed when the dialog closes counts, brought into range.
        QLineEdit *Field = Options.Controls().RefreshField->findChild<QLineEdit *>();
        // Only the text is set, with no Enter and no change of focus, so closing has to take it
        // over itself: 75 is stored as 60.
        Field->setText(QStringLiteral("75"));
    };

    Notifier->Actions().Options->trigger();
    QCOMPARE(Program.Dialogs.Shown.size(), 1);
    QCOMPARE(AddedWhileOpen, QList<int>({0, 1}));
    // The values are read as text with an empty default, so a key that was not written differs
    // from a stored "0". Category 16 was never marked and had no key, yet it gets one.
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
    // The program started with 15 minutes, or 900000 ms. Had the new 60 been taken at once, this
    // would be 3600000.
    QCOMPARE(Notifier->Update()->PollTimer.interval(), 15 * 60000);

    // Unchecking and closing again stores "0"; the categories keep their order.
    Program.Dialogs.OnModal = [&Options, &Notifier](QDialog *) {
        Notifier->Categories().SetWatched(0, false);
        Options.Controls().StayOnTopBox->setChecked(false);
    };
    Notifier->Actions().Options->trigger();
    const QByteArray Text = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    // The line break belongs to the search, so that the whole value is compared and not only its
    // beginning.
    QVERIFY(Text.contains("category_id_5=0\n"));
    QVERIFY(Text.contains("StayOnTop=0\n"));
    // The key of category 5 was there from the start, and those of 7 and 16 came with the first
    // closing. They stand in the order of the category list.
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
    const auto Notifier = Program.Start(&Started);
    // A folder in the place of the settings file gives nothing to read, and the program has to
    // start all the same.
    QVERIFY(Started);
    // Made after the start, so that only what closing the dialog reports is counted.
    TErrorRecorder Errors;

    Notifier->Actions().Options->trigger();
    QCOMPARE(Program.Dialogs.Shown.size(), 1);
    QCOMPARE(Errors.Reports.size(), 1);
    // The text up to the path is fixed. What follows is the system's reason, which is left open
    // here.
    QVERIFY2(
        Errors.Reports.first().startsWith(QStringLiteral("Не удалось записать файл настроек %1: ")
                                              .arg(QDir::toNativeSeparators(Program.IniPath()))),
        qPrintable(Errors.Reports.first()));
    // A failed write does not keep the dialog open.
    QVERIFY(!Notifier->OptionsDialog()->isVisible());
    // The program goes on: the command works again, and the same failure is not told again.
    Notifier->Actions().Options->trigger();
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
    // The address only has to be well formed: the start is offline and this test reads no feed.
    Program.WriteIni(QUrl(QStringLiteral("http://127.0.0.1:9")), Old);
    Program.Services.IsOnline = [] { return false; };
    bool Started = false;
    const auto Notifier = Program.Start(&Started);
    QVERIFY(Started);
    TOptionsDialog &Options = *Notifier->OptionsDialog();
    // Taken after the start and not from Old, so that anything the start itself writes is part of
    // the comparison.
    const QByteArray Before = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    // Begun after the start for the same reason: only replacements made by closing the dialog are
    // counted.
    TReplacements Replaced(Program.IniPath());
    QVERIFY(Replaced.IsValid());

    {
        TErrorRecorder Errors;
        // The old file would fit, the new one with its long filter does not.
        const TFileSizeLimit Limit(static_cast<rlim_t>(Before.size() + 100));
        Program.Dialogs.OnModal = [&Options](QDialog *) {
            Options.Controls().SelectAllBox->click();
            Options.Controls().IncludeField->setText(QString(1000, u'ж'));
        };
        Notifier->Actions().Options->trigger();
        QCOMPARE(Errors.Reports.size(), 1);
        // The reason has to be the size limit, so a write that fails for some other cause does not
        // pass.
        QVERIFY2(Errors.Reports.first().endsWith(SystemErrorText(EFBIG)),
                 qPrintable(Errors.Reports.first()));
    }
    // Equal byte for byte: neither a part of the new text nor a single changed mark has reached
    // the file.
    QCOMPARE(Program.Read(QStringLiteral("tarvolink-notify.INI")), Before);
    QCOMPARE(Replaced.Take(), 0);

    // Nothing is changed on the second visit. The dialog still holds the marks and the filter from
    // the failed one, and closing it now stores them.
    Program.Dialogs.OnModal = nullptr;
    Notifier->Actions().Options->trigger();
    QCOMPARE(Replaced.Take(), 1);
    const TIniFile Ini(Program.IniPath());
    // Samples the first, a middle and the last category. All were 0 in the old file, and a missing
    // key would read as false.
    for (const int I : {0, 500, 999}) {
        QVERIFY(Ini.ReadBool(QStringLiteral("Options"), QStringLiteral("category_id_%1").arg(I),
                             false));
    }
    QCOMPARE(Ini.ReadString(QStringLiteral("Filter"), QStringLiteral("Include"), {}),
             QString(1000, u'ж'));
}

// Each row is the text of a settings file's filter section, followed by what the page has to show
// for it.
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
    // One pair of quotes around a value is taken off, which keeps the blanks at its ends. Doubled
    // quotes lose the outer pair only, so the text itself may be in quotes.
    QTest::newRow("quoted texts")
        << QByteArray("[Filter]\nInclude=\" сайт, \"\nExclude=\"\"под ключ\"\"\n") << " сайт, "
        << "\"под ключ\"" << 0 << false;
    // Words where a number or a mark is expected count as 0 and as not set, the same as if the
    // keys were missing.
    QTest::newRow("values that do not read")
        << QByteArray("[Filter]\nMinBudget=много\nHideNoBudget=да\n") << QString() << QString() << 0
        << false;
    // Brought to the nearest end of the field's range, as is the negative budget in the next row.
    QTest::newRow("budget above the range") << QByteArray("[Filter]\nMinBudget=500000000\n")
                                            << QString() << QString() << 100000000 << false;
    QTest::newRow("negative budget")
        << QByteArray("[Filter]\nMinBudget=-5\n") << QString() << QString() << 0 << false;
}

// The dialog is never opened here, so the values must have been put into the page by the start
// itself.
void TOptionsTest::filterPageIsLoadedAtStart()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, include);
    QFETCH(QString, exclude);
    QFETCH(int, minBudget);
    QFETCH(bool, hideNoBudget);
    TProgramFolder Program;
    Program.Services.IsOnline = [] { return false; };
    const auto Notifier = Program.StartWithOneCategory(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                       "[Options]\ncategory_id_7=1\n" + lines);
    QVERIFY(Notifier);
    const TOptionsDialog &Options = *Notifier->OptionsDialog();
    QCOMPARE(Options.Controls().IncludeField->text(), include);
    QCOMPARE(Options.Controls().ExcludeField->text(), exclude);
    QCOMPARE(Options.Controls().MinBudgetField->value(), minBudget);
    QCOMPARE(Options.Controls().HideNoBudgetBox->isChecked(), hideNoBudget);
}

// Follows the filter from the file to the feed reading, back to the file and into a second start,
// and ends with an empty filter.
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
    // The stored word is in lower case and shorter than the one in the title "Сайт на Битриксе",
    // yet it has to exclude the project: case does not matter, and part of a word is enough.
    const auto Notifier = Program.StartWithOneCategory(
        Server.Url(QString()), "[Options]\ncategory_id_7=1\n[Filter]\nExclude=битрикс\n");
    QVERIFY(Notifier);
    Program.Services.IsOnline = [] { return true; };
    TOptionsDialog &Options = *Notifier->OptionsDialog();

    QList<int> AddedWhileOpen;
    Program.Dialogs.OnModal = [&](QDialog *) {
        // The feed reading takes the filter page as it is, before the dialog closes.
        Notifier->Actions().Update->trigger();
        AddedWhileOpen.append(Notifier->Projects().Count());
        // With the word gone, the next reading adds the same project, hence the counts 0 and then
        // 1.
        Options.Controls().ExcludeField->clear();
        Notifier->Actions().Update->trigger();
        AddedWhileOpen.append(Notifier->Projects().Count());

        // Texts are kept as typed, also with blanks and quotes around them; a line break
        // pasted into a field cannot end the line in the file.
        Options.Controls().IncludeField->setText(QStringLiteral(" \"сайт\", лендинг "));
        // Written with its line breaks, this text would open a second [Main] section with another
        // Site. The breaks become blanks, so it stays the value of one key.
        Options.Controls().ExcludeField->setText(
            QStringLiteral("wordpress\n[Main]\nSite=http://127.0.0.1:1"));
        Options.Controls().HideNoBudgetBox->setChecked(true);
        // A budget still being typed when the dialog closes counts.
        Options.Controls().MinBudgetField->findChild<QLineEdit *>()->setText(
            QStringLiteral("25000"));
    };
    Notifier->Actions().Options->trigger();
    QCOMPARE(AddedWhileOpen, QList<int>({0, 1}));

    const TIniFile Ini(Program.IniPath());
    // Filled by position: the words to show, the words to hide, the smallest budget, and whether
    // projects without a budget are hidden.
    const TProjectFilterSettings Expected = {
        QStringLiteral(" \"сайт\", лендинг "),
        QStringLiteral("wordpress [Main] Site=http://127.0.0.1:1"), 25000, true};
    // Read back by the program's own reader, so the quotes and the blank at the end have to
    // survive both writing and reading.
    QCOMPARE(ReadFilterSettings(Ini.Read()), Expected);
    // The address is still the test server's, so nothing of the pasted text was taken for a
    // setting.
    QCOMPARE(Ini.ReadString(QStringLiteral("Main"), QStringLiteral("Site"), {}),
             Server.Url(QString()).toString(QUrl::StripTrailingSlash));
    const QByteArray Text = Program.Read(QStringLiteral("tarvolink-notify.INI"));
    QVERIFY(Text.contains("MinBudget=25000\n"));
    QVERIFY(Text.contains("HideNoBudget=1\n"));

    // The next start shows the same values.
    bool Started = false;
    // A second program on the same folder. It knows the values only from the file, not from the
    // dialog still held by the first.
    const auto Next = Program.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Next->OptionsDialog()->FilterSettings(), Expected);

    // Clearing the page stores the empty filter.
    Program.Dialogs.OnModal = [&Options](QDialog *) {
        // Options belongs to the first program, and so does the action triggered below.
        Options.SetFilterSettings(TProjectFilterSettings());
    };
    Notifier->Actions().Options->trigger();
    // Ini was made before this closing, so Read has to go to the file again to see the emptied
    // filter.
    QCOMPARE(ReadFilterSettings(Ini.Read()), TProjectFilterSettings());
}

// Supplies main with an application object, which widgets need. The class is declared in a source
// file, so its generated code is included below.
QTEST_MAIN(TOptionsTest)
#include "tst_options.moc"
