// The options dialog: its layout, the refresh field's rules and the boxes' click handlers.

#include "settings/OptionsDialog.h"

#include "base/Error.h"
#include "settings/AutoRunEntry.h"
#include "settings/CategoryList.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr int MinRefresh = 1;
constexpr int MaxRefresh = 60;
constexpr int MaxBudget = 100'000'000;
constexpr int BudgetStep = 1'000;

// The refresh field. It takes only digits, signs and the regional decimal separator as
// typed characters, lets any such text stand while the user types, and brings every value
// into its range; a text that is not a whole number reads as the minimum.
class TRefreshField : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &Input, int &) const override
    {
        const QString Separator = locale().decimalPoint();
        const bool Typable = std::all_of(Input.cbegin(), Input.cend(), [&Separator](QChar C) {
            return (C >= u'0' && C <= u'9') || C == u'+' || C == u'-' || Separator.contains(C);
        });
        if (!Typable) {
            return QValidator::Invalid;
        }
        bool Number = false;
        const int Value = Input.toInt(&Number);
        return Number && Value >= minimum() && Value <= maximum() ? QValidator::Acceptable
                                                                  : QValidator::Intermediate;
    }

    void fixup(QString &Input) const override { Input = textFromValue(valueFromText(Input)); }

    int valueFromText(const QString &Text) const override
    {
        bool Number = false;
        const int Value = Text.toInt(&Number);
        return Number ? std::clamp(Value, minimum(), maximum()) : minimum();
    }
};

// The dialog's face; a close sans-serif face stands in where it is not installed.
QFont DialogFont()
{
    QFont Font;
    Font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(11);
    return Font;
}

// Puts a control at its place, at least at its size there, wider or taller where its text
// needs it, so that no text is cut off.
void Place(QWidget *Control, int X, int Y, int Width, int Height)
{
    const QSize Needed = Control->sizeHint();
    Control->setGeometry(X, Y, std::max(Width, Needed.width()), std::max(Height, Needed.height()));
}

QCheckBox *MakeCheckBox(QWidget *Page, const QString &Name, const QString &Text)
{
    auto *Box = new QCheckBox(Text, Page);
    Box->setObjectName(Name);
    Box->setAccessibleName(Text);
    return Box;
}

// Breaks a check box's text into lines at its blanks where one line would need more than
// Width; its accessible name stays the text on one line.
void WrapText(QCheckBox *Box, int Width)
{
    QString Wrapped;
    QString Line;
    for (const QString &Word : Box->text().split(u' ')) {
        const QString Longer = Line.isEmpty() ? Word : Line + u' ' + Word;
        Box->setText(Wrapped + Longer);
        if (!Line.isEmpty() && Box->sizeHint().width() > Width) {
            Wrapped += Line + u'\n';
            Line = Word;
        } else {
            Line = Longer;
        }
    }
    Box->setText(Wrapped + Line);
}

// A page of the dialog, named by its tab's text.
QWidget *MakePage(QTabWidget *Pages, const QString &Name, const QString &Text)
{
    auto *Page = new QWidget;
    Page->setObjectName(Name);
    Page->setAccessibleName(Text);
    Pages->addTab(Page, Text);
    return Page;
}

QLabel *MakeLabel(QWidget *Page, const QString &Name, const QString &Text)
{
    auto *Label = new QLabel(Text, Page);
    Label->setObjectName(Name);
    Label->setAccessibleName(Text);
    return Label;
}

// A field named after the label above or beside it.
template <typename TField> TField *MakeField(QLabel *Label, const QString &Name)
{
    auto *Field = new TField(Label->parentWidget());
    Field->setObjectName(Name);
    Field->setAccessibleName(Label->text());
    Label->setBuddy(Field);
    return Field;
}

} // namespace

TOptionsDialog::TOptionsDialog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(QStringLiteral("Настройки"));
    setAccessibleName(windowTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    setFixedSize(265, 401);

    TControls &C = FControls;
    C.Pages = new QTabWidget(this);
    C.Pages->setObjectName(QStringLiteral("Pages"));
    C.Pages->setGeometry(0, 0, 265, 401);
    C.Pages->setAccessibleName(windowTitle());

    C.GeneralPage = MakePage(C.Pages, QStringLiteral("GeneralPage"), QStringLiteral("Общие"));

    C.RefreshLabel = new QLabel(QStringLiteral("Обновлять данные через (мин.)"), C.GeneralPage);
    C.RefreshLabel->setObjectName(QStringLiteral("RefreshLabel"));
    C.RefreshLabel->setAccessibleName(C.RefreshLabel->text());
    Place(C.RefreshLabel, 16, 24, 160, 13);

    C.RefreshField = new TRefreshField(C.GeneralPage);
    C.RefreshField->setObjectName(QStringLiteral("RefreshField"));
    C.RefreshField->setRange(MinRefresh, MaxRefresh);
    C.RefreshField->setValue(MinRefresh);
    C.RefreshField->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    C.RefreshField->setAccessibleName(C.RefreshLabel->text());
    C.RefreshLabel->setBuddy(C.RefreshField);
    // The field keeps clear of its label where the label had to grow.
    Place(C.RefreshField, std::max(184, C.RefreshLabel->geometry().right() + 8), 16, 41, 22);

    // The desktop starts the program when the user logs in: the box says so, and a screen
    // reader reads the same; code finds the box by its object name, which stays the one it
    // always had.
    C.AutostartBox = MakeCheckBox(C.GeneralPage, QStringLiteral("CheckBox1"),
                                  QStringLiteral("Запускать при входе в систему"));
    Place(C.AutostartBox, 16, 56, 209, 17);
    C.StayOnTopBox = MakeCheckBox(C.GeneralPage, QStringLiteral("StayOnTopBox"),
                                  QStringLiteral("Поверх других окон"));
    Place(C.StayOnTopBox, 16, 80, 209, 17);

    C.CategoriesPage =
        MakePage(C.Pages, QStringLiteral("CategoriesPage"), QStringLiteral("Категории"));

    C.SelectAllBox = MakeCheckBox(C.CategoriesPage, QStringLiteral("SelectAllBox"),
                                  QStringLiteral("Выбрать все"));
    Place(C.SelectAllBox, 16, 16, 225, 17);

    C.CategoryList = new QListView(C.CategoriesPage);
    C.CategoryList->setObjectName(QStringLiteral("CategoryList"));
    // Every entry has the same height: a long list is laid out at once, not entry by entry.
    C.CategoryList->setUniformItemSizes(true);
    C.CategoryList->setAccessibleName(C.CategoriesPage->accessibleName());
    C.CategoryList->setGeometry(13, 40, 228, 321);

    C.FilterPage = MakePage(C.Pages, QStringLiteral("FilterPage"), QStringLiteral("Фильтр"));

    C.IncludeLabel = MakeLabel(C.FilterPage, QStringLiteral("IncludeLabel"),
                               QStringLiteral("Показывать только проекты со словами:"));
    Place(C.IncludeLabel, 16, 16, 225, 13);
    C.IncludeField = MakeField<QLineEdit>(C.IncludeLabel, QStringLiteral("IncludeField"));
    Place(C.IncludeField, 16, 32, 225, 21);
    C.ExcludeLabel = MakeLabel(C.FilterPage, QStringLiteral("ExcludeLabel"),
                               QStringLiteral("Не показывать проекты со словами:"));
    Place(C.ExcludeLabel, 16, 64, 225, 13);
    C.ExcludeField = MakeField<QLineEdit>(C.ExcludeLabel, QStringLiteral("ExcludeField"));
    Place(C.ExcludeField, 16, 80, 225, 21);
    C.MinBudgetLabel = MakeLabel(C.FilterPage, QStringLiteral("MinBudgetLabel"),
                                 QStringLiteral("Бюджет не меньше (руб.):"));
    Place(C.MinBudgetLabel, 16, 112, 225, 13);
    C.MinBudgetField = MakeField<QSpinBox>(C.MinBudgetLabel, QStringLiteral("MinBudgetField"));
    C.MinBudgetField->setRange(0, MaxBudget);
    C.MinBudgetField->setSingleStep(BudgetStep);
    C.MinBudgetField->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    Place(C.MinBudgetField, 16, 128, 89, 22);
    C.HideNoBudgetBox = MakeCheckBox(C.FilterPage, QStringLiteral("HideNoBudgetBox"),
                                     QStringLiteral("Скрывать проекты без указанного бюджета"));
    WrapText(C.HideNoBudgetBox, 225);
    Place(C.HideNoBudgetBox, 16, 160, 225, 17);

    C.Pages->setCurrentIndex(0);

    // The boxes act whenever their state changes, by the user or by the program.
    connect(C.AutostartBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { AutostartClick(); }); });
    connect(C.SelectAllBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { SelectAllClick(); }); });
    connect(C.StayOnTopBox, &QCheckBox::toggled, this,
            [this] { Guarded([this] { StayOnTopClick(); }); });

    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        move(Screen->geometry().center() - rect().center());
    }
}

void TOptionsDialog::SetRefresh(int Minutes)
{
    FControls.RefreshField->setValue(std::clamp(Minutes, MinRefresh, MaxRefresh));
}

int TOptionsDialog::Refresh() const
{
    return FControls.RefreshField->value();
}

void TOptionsDialog::TakeTypedValues()
{
    FControls.RefreshField->interpretText();
    FControls.MinBudgetField->interpretText();
}

void TOptionsDialog::SetCategories(TCategoryList *Categories)
{
    FCategories = Categories;
    FControls.CategoryList->setModel(Categories);
}

TProjectFilterSettings TOptionsDialog::FilterSettings() const
{
    const TControls &C = FControls;
    return {C.IncludeField->text(), C.ExcludeField->text(), C.MinBudgetField->value(),
            C.HideNoBudgetBox->isChecked()};
}

void TOptionsDialog::SetFilterSettings(const TProjectFilterSettings &Settings)
{
    const TControls &C = FControls;
    C.IncludeField->setText(Settings.Include);
    C.ExcludeField->setText(Settings.Exclude);
    C.MinBudgetField->setValue(std::clamp(Settings.MinBudget, 0, MaxBudget));
    C.HideNoBudgetBox->setChecked(Settings.HideNoBudget);
}

void TOptionsDialog::ShowCategoriesPage()
{
    FControls.Pages->setCurrentWidget(FControls.CategoriesPage);
}

void TOptionsDialog::AutostartClick()
{
    AutoRunEntry(QString::fromLatin1(AutoRunName), ProgramPath, FControls.AutostartBox->isChecked(),
                 false);
}

void TOptionsDialog::SelectAllClick()
{
    if (FCategories != nullptr) {
        FCategories->SetAllWatched(FControls.SelectAllBox->isChecked());
    }
}

void TOptionsDialog::StayOnTopClick()
{
    if (OnStayOnTop) {
        OnStayOnTop(FControls.StayOnTopBox->isChecked());
    }
}
