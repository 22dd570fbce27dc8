#pragma once

#include <QDialog>

class IUrlOpener;
class QLabel;

// The About box: the maker's logo and contacts; the mail and web entries are links.
class TAboutDialog : public QDialog
{
    Q_OBJECT
public:
    // The maker's logo, the caption of the contacts, the captions of the phone, the mail and
    // the web site, and the entries beside them; the mail and the web site are links.
    struct TControls
    {
        QLabel *MakerLogo = nullptr;
        QLabel *ContactsCaption = nullptr;
        QLabel *PhoneCaption = nullptr;
        QLabel *MailCaption = nullptr;
        QLabel *WebCaption = nullptr;
        QLabel *Phone = nullptr;
        QLabel *MailLink = nullptr;
        QLabel *WebLink = nullptr;
    };

    explicit TAboutDialog(IUrlOpener *Urls, QWidget *Parent = nullptr);

    const TControls &Controls() const { return FControls; }

    // The links: the mail program with the maker's address, the browser with the maker's
    // web site.
    void OpenMail();
    void OpenWebSite();

private:
    IUrlOpener *FUrls;
    TControls FControls;
};
