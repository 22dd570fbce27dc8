#pragma once

#include <QDialog>

class IUrlOpener;
class QLabel;

// The About box: the maker's logo and contacts; the mail and web entries are links.
class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(IUrlOpener *Urls, QWidget *Parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *PhoneLabel = nullptr;
    QLabel *MailLabel = nullptr;
    QLabel *URLLabel = nullptr;

    void MailLabelClick();
    void URLLabelClick();

private:
    IUrlOpener *FUrls;
};
