// The options dialog: its layout, the refresh field's rules and the boxes' click handlers.

#include "settings/Options.h"

#include "feed/Error.h"
#include "feed/UtilitesFunc.h"
#include "settings/AutoRunName.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
class TRefreshSpinEdit : public QSpinBox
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

TFrmOptions::TFrmOptions(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    setAccessibleName(windowTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    setFixedSize(265, 401);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 265, 401);
    PageControl1->setAccessibleName(windowTitle());

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet1->setAccessibleName(QStringLiteral("Общие"));
    PageControl1->addTab(TabSheet1, TabSheet1->accessibleName());

    Label2 = new QLabel(QStringLiteral("Обновлять данные через (мин.)"), TabSheet1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAccessibleName(Label2->text());
    Place(Label2, 16, 24, 160, 13);

    SpinEdit1 = new TRefreshSpinEdit(TabSheet1);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(MinRefresh, MaxRefresh);
    SpinEdit1->setValue(MinRefresh);
    SpinEdit1->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    SpinEdit1->setAccessibleName(Label2->text());
    Label2->setBuddy(SpinEdit1);
    // The field keeps clear of its label where the label had to grow.
    Place(SpinEdit1, std::max(184, Label2->geometry().right() + 8), 16, 41, 22);

    // The desktop starts the program when the user logs in: the box says so, and a screen
    // reader reads the same; code finds the box by its object name.
    CheckBox1 = MakeCheckBox(TabSheet1, QStringLiteral("CheckBox1"),
                             QStringLiteral("Запускать при входе в систему"));
    Place(CheckBox1, 16, 56, 209, 17);
    CheckBox3 =
        MakeCheckBox(TabSheet1, QStringLiteral("CheckBox3"), QStringLiteral("Поверх других окон"));
    Place(CheckBox3, 16, 80, 209, 17);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet2->setAccessibleName(QStringLiteral("Категории"));
    PageControl1->addTab(TabSheet2, TabSheet2->accessibleName());

    CheckBox2 = MakeCheckBox(TabSheet2, QStringLiteral("CheckBox2"), QStringLiteral("Выбрать все"));
    Place(CheckBox2, 16, 16, 225, 17);

    CheckListBox1 = new QListWidget(TabSheet2);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setAccessibleName(TabSheet2->accessibleName());
    CheckListBox1->setGeometry(13, 40, 228, 321);

    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    TabSheet3->setAccessibleName(QStringLiteral("Фильтр"));
    PageControl1->addTab(TabSheet3, TabSheet3->accessibleName());

    Label3 = MakeLabel(TabSheet3, QStringLiteral("Label3"),
                       QStringLiteral("Показывать только проекты со словами:"));
    Place(Label3, 16, 16, 225, 13);
    Edit1 = MakeField<QLineEdit>(Label3, QStringLiteral("Edit1"));
    Place(Edit1, 16, 32, 225, 21);
    Label4 = MakeLabel(TabSheet3, QStringLiteral("Label4"),
                       QStringLiteral("Не показывать проекты со словами:"));
    Place(Label4, 16, 64, 225, 13);
    Edit2 = MakeField<QLineEdit>(Label4, QStringLiteral("Edit2"));
    Place(Edit2, 16, 80, 225, 21);
    Label5 =
        MakeLabel(TabSheet3, QStringLiteral("Label5"), QStringLiteral("Бюджет не меньше (руб.):"));
    Place(Label5, 16, 112, 225, 13);
    SpinEdit2 = MakeField<QSpinBox>(Label5, QStringLiteral("SpinEdit2"));
    SpinEdit2->setRange(0, MaxBudget);
    SpinEdit2->setSingleStep(BudgetStep);
    SpinEdit2->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    Place(SpinEdit2, 16, 128, 89, 22);
    CheckBox4 = MakeCheckBox(TabSheet3, QStringLiteral("CheckBox4"),
                             QStringLiteral("Скрывать проекты без указанного бюджета"));
    WrapText(CheckBox4, 225);
    Place(CheckBox4, 16, 160, 225, 17);

    PageControl1->setCurrentIndex(0);

    // The boxes act whenever their state changes, by the user or by the program.
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { Guarded([this] { CheckBox1Click(); }); });
    connect(CheckBox2, &QCheckBox::toggled, this,
            [this] { Guarded([this] { CheckBox2Click(); }); });
    connect(CheckBox3, &QCheckBox::toggled, this,
            [this] { Guarded([this] { CheckBox3Click(); }); });

    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        move(Screen->geometry().center() - rect().center());
    }
}

void TFrmOptions::SetRefresh(int Minutes)
{
    SpinEdit1->setValue(std::clamp(Minutes, MinRefresh, MaxRefresh));
}

bool TFrmOptions::IsWatched(int Index) const
{
    const QListWidgetItem *Entry = CheckListBox1->item(Index);
    return Entry != nullptr && Entry->checkState() == Qt::Checked;
}

bool TFrmOptions::AnyWatched() const
{
    for (int I = 0; I < CheckListBox1->count(); ++I) {
        if (IsWatched(I)) {
            return true;
        }
    }
    return false;
}

TProjectFilterSettings TFrmOptions::FilterSettings() const
{
    return {Edit1->text(), Edit2->text(), SpinEdit2->value(), CheckBox4->isChecked()};
}

void TFrmOptions::SetFilterSettings(const TProjectFilterSettings &Settings)
{
    Edit1->setText(Settings.Include);
    Edit2->setText(Settings.Exclude);
    SpinEdit2->setValue(std::clamp(Settings.MinBudget, 0, MaxBudget));
    CheckBox4->setChecked(Settings.HideNoBudget);
}

void TFrmOptions::CheckBox1Click()
{
    AutoRunEntry(QString::fromLatin1(AutoRunName), ProgramPath, CheckBox1->isChecked(), false);
}

void TFrmOptions::CheckBox2Click()
{
    const Qt::CheckState State = CheckBox2->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int I = 0; I < CheckListBox1->count(); ++I) {
        CheckListBox1->item(I)->setCheckState(State);
    }
}

void TFrmOptions::CheckBox3Click()
{
    if (OnStayOnTop) {
        OnStayOnTop(CheckBox3->isChecked());
    }
}
