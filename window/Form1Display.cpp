// The project display: one project of the list at a time, the steps back and forth, the
// deletion of the shown project and the links of the title and the logo.

#include "app/Unit1.h"

#include "app/TrayStatusIcon.h"
#include "feed/DisplayLocale.h"
#include "settings/IniFile.h"
#include "settings/Site.h"
#include "window/Controls.h"

#include <QLabel>
#include <QLocale>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

namespace {

// Longer titles are cut to 35 characters and "...".
constexpr int TitleLimit = 37;

QString ShortTitle(const QString &Title)
{
    return Title.size() > TitleLimit ? Title.left(TitleLimit - 2) + QStringLiteral("...") : Title;
}

// The description box shows at most this many characters of a project's text, then "…": the
// box lays out all it holds at once, and a long text would hold the program up.
constexpr qsizetype DescriptionLimit = 10000;

// A run of more characters than this without a blank is no word: a box that wraps at word
// boundaries seeks one through the whole run for every line, which costs the square of its
// length, so such a text wraps anywhere.
constexpr qsizetype LongestWord = 1000;

QString BoundedDescription(const QString &Text)
{
    if (Text.size() <= DescriptionLimit) {
        return Text;
    }
    // Never half of a character that takes two.
    const qsizetype Cut =
        Text.at(DescriptionLimit - 1).isHighSurrogate() ? DescriptionLimit - 1 : DescriptionLimit;
    return Text.left(Cut) + u'…';
}

bool HasRunBeyondWords(const QString &Text)
{
    qsizetype Run = 0;
    for (const QChar C : Text) {
        Run = C.isSpace() ? 0 : Run + 1;
        if (Run > LongestWord) {
            return true;
        }
    }
    return false;
}

// The regional long time format without the time zone: the time shown is always local.
QString LongTimeFormat(const QLocale &Locale)
{
    const QString Format = Locale.timeFormat(QLocale::LongFormat);
    QString Result;
    bool Quoted = false;
    for (const QChar C : Format) {
        if (C == u'\'') {
            Quoted = !Quoted;
        }
        if (Quoted || C != u't') {
            Result += C;
        }
    }
    Result.remove(QStringLiteral("()"));
    return Result.simplified();
}

// The moment in local time: the regional short date, then a blank and the regional long
// time unless it is midnight.
QString PublishedText(TDateTime Published)
{
    const QDateTime When = DateTimeToQt(Published).toLocalTime();
    const QLocale Locale = DisplayLocale();
    QString Text = Locale.toString(When.date(), QLocale::ShortFormat);
    if (When.time() != QTime(0, 0)) {
        Text += u' ' + Locale.toString(When.time(), LongTimeFormat(Locale));
    }
    return Text;
}

// Hints would render mark-up that the feed put into a title: such a title is turned into
// text that shows its characters.
QString PlainHint(const QString &Text)
{
    return Qt::mightBeRichText(Text) ? Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal) : Text;
}

// The feed is outside input: only web pages are handed to the desktop, never files,
// scripts or programs.
bool IsWebPage(const QUrl &Url)
{
    return Url.isValid() && (Url.scheme() == u"http" || Url.scheme() == u"https") &&
           !Url.host().isEmpty();
}

} // namespace

void TForm1::DisplayProjectActionExecute()
{
    try {
        if (CurrentIndex >= Projects.Count()) {
            CurrentIndex = Projects.Count() - 1;
        }
        if (CurrentIndex < 0) {
            CurrentIndex = 0;
        }
        if (Projects.IsEmpty()) {
            SetLabelText(Label1, {}, TitleHint);
            SetLabelText(Label4, QStringLiteral("Категория: "), CategoryHint);
            SetLabelText(Label5, QStringLiteral("Бюджет: "), BudgetHint);
            SetLabelText(Label6, {}, DateHint);
            // With no category watched no project can come: the list says so.
            SetDescription(TrayStatus->NothingWatched()
                               ? QStringLiteral("НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ")
                               : QStringLiteral("НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ"),
                           nullptr);
            Label7->setText(QStringLiteral("0 из 0"));
        } else {
            TProjectInfo &Project = Projects.At(CurrentIndex);
            Label1->setToolTip(PlainHint(Project.Title));
            SetLabelText(Label1, ShortTitle(Project.Title), TitleHint);
            if (!Project.Title.isEmpty()) {
                Label1->setAccessibleName(Project.Title);
            }
            CurrentLink = Project.Link;
            SetDescription(BoundedDescription(Project.Description), &Project);
            SetLabelText(Label4, Project.Category, CategoryHint);
            SetLabelText(Label5, Project.Budget, BudgetHint);
            SetLabelText(Label6, PublishedText(Project.Published), DateHint);
            // Viewed only when on screen: a refresh while the pop-up is hidden marks nothing.
            Projects.Displayed(CurrentIndex, isVisible() && !isMinimized());
            Label7->setText(QStringLiteral("%1 из %2").arg(CurrentIndex + 1).arg(Projects.Count()));
        }
        Label6->move(DateRightEdge - Label6->width(), Label6->y());
        Label7->setAccessibleName(Label7->text());
        // A project displayed on screen counts as viewed.
        TrayStatus->Refresh();
    } catch (...) {
        Services().Dialogs->ShowError(QStringLiteral("Ошибка в отображении проектов"),
                                      QStringLiteral("Ошибка"));
    }
}

void TForm1::SetDescription(const QString &Text, const TProjectInfo *Project)
{
    // The refresh after every poll shows the same project again, mostly: the box keeps it,
    // with the place of its cursor. Another project starts the box afresh.
    if (Project == FDescribed && Text == FShownDescription && !Memo1->document()->isModified()) {
        return;
    }
    Memo1->setWordWrapMode(HasRunBeyondWords(Text) ? QTextOption::WrapAnywhere
                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setPlainText(Text);
    FShownDescription = Text;
    FDescribed = Project;
}

void TForm1::GoToProject(int Index)
{
    CurrentIndex = Index;
    DisplayProjectActionExecute();
}

void TForm1::SpeedButton1Click()
{
    if (CurrentIndex > 0) {
        GoToProject(CurrentIndex - 1);
    }
}

void TForm1::SpeedButton2Click()
{
    if (CurrentIndex < Projects.Count() - 1) {
        GoToProject(CurrentIndex + 1);
    }
}

void TForm1::SpeedButton3Click()
{
    if (Projects.IsEmpty()) {
        return;
    }
    Projects.Delete(CurrentIndex);
    if (CurrentIndex < Projects.Count()) {
        GoToProject(CurrentIndex);
    } else {
        GoToProject(Projects.Count() - 1);
    }
}

void TForm1::Label1Click()
{
    const QUrl Link(CurrentLink.trimmed());
    if (IsWebPage(Link)) {
        Services().Urls->OpenUrl(Link);
    }
}

void TForm1::TarvolinkImageClick()
{
    Services().Urls->OpenUrl(QUrl(HomePageAddress(SiteAddress(Settings()))));
}
