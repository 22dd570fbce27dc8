// The About box: the maker's logo and contacts, with the mail and web entries as links.

#include "about/AboutDialog.h"

#include "about/Contacts.h"
#include "base/Error.h"
#include "base/Services.h"
#include "window/Artwork.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

#include <functional>

namespace {

// A label that works as a link: a left click on it, or Space or Enter while it has the
// focus, runs OnClick.
class TLinkLabel : public QLabel
{
public:
    // Tab brings the focus here, and without it Space and Enter would not arrive; a mouse click
    // leaves the focus where it was.
    TLinkLabel() { setFocusPolicy(Qt::TabFocus); }

    std::function<void()> OnClick;

    // Mouse, keyboard and screen reader all come through here, so a link acts the same however it
    // is pressed.
    void Click()
    {
        if (OnClick) {
            Guarded(OnClick);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        // The label that took the press also gets the release, wherever it falls, so dragging off
        // the label before letting go cancels the click.
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) {
            Click();
        }
        QLabel::mouseReleaseEvent(Event);
    }

    void keyPressEvent(QKeyEvent *Event) override
    {
        const int Key = Event->key();
        if (Key == Qt::Key_Space || Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            Click();
            // The event stays accepted, so the dialog does not get the same key as well.
            return;
        }
        // Other keys go on to the parent, so Escape still closes the dialog.
        QLabel::keyPressEvent(Event);
    }
};

// What a screen reader sees of a link label: a label named by its text that it can press.
class TLinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit TLinkLabelAccessible(TLinkLabel *Label)
        : QAccessibleWidget(Label, QAccessible::StaticText)
    {}

    QString text(QAccessible::Text Kind) const override
    {
        if (Kind == QAccessible::Name) {
            return Label()->text();
        }
        return QAccessibleWidget::text(Kind);
    }

    QStringList actionNames() const override
    {
        // The press action is added to the base's own, such as taking the focus, and does not
        // replace them.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &Action) override
    {
        if (Action == pressAction()) {
            Label()->Click();
        } else {
            QAccessibleWidget::doAction(Action);
        }
    }

private:
    // The cast holds because the constructor accepts nothing but a TLinkLabel.
    TLinkLabel *Label() const { return static_cast<TLinkLabel *>(widget()); }
};

// Qt calls this when it needs the accessible view of an object; nullptr leaves the object to Qt's
// other factories. The class name is no help, since TLinkLabel has no Q_OBJECT and goes by
// QLabel's name, so dynamic_cast tells the two apart.
QAccessibleInterface *LinkLabelAccessible(const QString &, QObject *Object)
{
    if (auto *Label = dynamic_cast<TLinkLabel *>(Object)) {
        return new TLinkLabelAccessible(Label);
    }
    return nullptr;
}

QFont Face(const QString &Family, bool Bold = false)
{
    QFont Font;
    Font.setFamilies(
        {Family, QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    Font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, because the labels stand at fixed pixel places and rows 16 pixels
    // apart.
    Font.setPixelSize(11);
    Font.setBold(Bold);
    return Font;
}

QFont Arial(bool Bold = false)
{
    return Face(QStringLiteral("Arial"), Bold);
}

// The type parameter gives the caller a TLinkLabel back, so that its OnClick can be set. The label
// belongs to Parent, which deletes it.
template <typename TLabel>
TLabel *MakeLabel(QWidget *Parent, const QString &Name, const QString &Text, QPoint Place,
                  const QFont &Font)
{
    // Parent and text come once the label is whole: a screen reader's view of it, made at
    // the first change, then knows it by its own kind.
    auto *Label = new TLabel;
    Label->setParent(Parent);
    Label->setText(Text);
    Label->setObjectName(Name);
    Label->setTextFormat(Qt::PlainText);
    Label->setFont(Font);
    Label->setAccessibleName(Text);
    Label->move(Place);
    // Last, since the size depends on both the text and the font.
    Label->adjustSize();
    return Label;
}

// Blue, underlined and with the hand cursor, as links look.
void LookLikeLink(QLabel *Label)
{
    // Only the looks change here; what a click does comes from TLinkLabel.
    QFont Font = Label->font();
    Font.setUnderline(true);
    Label->setFont(Font);
    QPalette Colours = Label->palette();
    Colours.setColor(QPalette::WindowText, Qt::blue);
    Label->setPalette(Colours);
    Label->setCursor(Qt::PointingHandCursor);
    Label->adjustSize();
}

} // namespace

// Urls is not owned and is used unchecked by the links, so it must be non-null and outlive the
// dialog's use.
TAboutDialog::TAboutDialog(IUrlOpener *Urls, QWidget *Parent) : QDialog(Parent), FUrls(Urls)
{
    // A static initialiser runs once per process, however many dialogs are made. It stands before
    // the labels, so that the factory is there when a screen reader first asks about one.
    static const bool FactoryInstalled = [] {
        QAccessible::installFactory(LinkLabelAccessible);
        return true;
    }();
    Q_UNUSED(FactoryInstalled);

    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("О программе"));
    setAccessibleName(windowTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(Face(QStringLiteral("MS Sans Serif")));
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, Qt::white);
    setPalette(Colours);
    setAutoFillBackground(true);

    TControls &C = FControls;
    C.MakerLogo = new QLabel(this);
    C.MakerLogo->setObjectName(QStringLiteral("MakerLogo"));
    C.MakerLogo->setGeometry(8, 8, 250, 59);
    C.MakerLogo->setPixmap(MakerLogo(devicePixelRatioF()));
    C.MakerLogo->setAccessibleName(QStringLiteral("Логотип разработчика"));

    C.ContactsCaption =
        MakeLabel<QLabel>(this, QStringLiteral("ContactsCaption"),
                          QStringLiteral("Контактная информация:"), {16, 72}, Arial(true));
    C.PhoneCaption = MakeLabel<QLabel>(this, QStringLiteral("PhoneCaption"),
                                       QStringLiteral("Телефон:"), {48, 96}, Arial());
    C.MailCaption = MakeLabel<QLabel>(this, QStringLiteral("MailCaption"),
                                      QStringLiteral("E-Mail:"), {48, 112}, Arial());
    C.WebCaption = MakeLabel<QLabel>(this, QStringLiteral("WebCaption"),
                                     QStringLiteral("Веб-сайт:"), {48, 128}, Arial());

    C.Phone = MakeLabel<QLabel>(this, QStringLiteral("Phone"), QString::fromUtf8(Contacts::Phone),
                                {131, 96}, Arial());
    LookLikeLink(C.Phone);
    auto *Mail = MakeLabel<TLinkLabel>(this, QStringLiteral("MailLink"),
                                       QString::fromUtf8(Contacts::Mail), {131, 112}, Arial());
    // Capturing this is sound because the label is a child of the dialog and goes with it.
    Mail->OnClick = [this] { OpenMail(); };
    C.MailLink = Mail;
    LookLikeLink(C.MailLink);
    auto *Web = MakeLabel<TLinkLabel>(this, QStringLiteral("WebLink"),
                                      QString::fromUtf8(Contacts::Web), {131, 128}, Arial());
    Web->OnClick = [this] { OpenWebSite(); };
    C.WebLink = Web;
    LookLikeLink(C.WebLink);

    // The box is as wide as its widest entry needs, and never narrower than its design.
    int Width = 265;
    // The logo is left out because the minimum covers it: it ends at 8 + 250 - 1 = 257, and 257 +
    // 8 = 265.
    for (const QLabel *Label : {C.ContactsCaption, C.PhoneCaption, C.MailCaption, C.WebCaption,
                                C.Phone, C.MailLink, C.WebLink}) {
        // A label at 131 that is 160 wide has its last pixel at 290, which makes the box 298 wide.
        Width = std::max(Width, Label->geometry().right() + 8);
    }
    setFixedSize(Width, 152);

    // After setFixedSize, since rect() must have its final size. On a 1920 by 1080 screen at the
    // origin, a 265 by 152 box goes to (959 - 132, 539 - 75) = (827, 464).
    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        move(Screen->geometry().center() - rect().center());
    }
}

void TAboutDialog::OpenMail()
{
    FUrls->OpenUrl(QUrl(QStringLiteral("mailto:") + FControls.MailLink->text()));
}

void TAboutDialog::OpenWebSite()
{
    // Without a scheme QUrl would take the text for a relative path.
    FUrls->OpenUrl(QUrl(QStringLiteral("http://") + FControls.WebLink->text()));
}
