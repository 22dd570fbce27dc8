#pragma once

// What the program's widget tests share: services that record what the program asks of the
// desktop and answer its boxes, and a program folder of its own with the program's files.

#include "app/Notifier.h"
#include "base/Error.h"
#include "base/Services.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

// Records every box and dialog the program opens and answers it, so that nothing waits
// for a person.
class TRecordingDialogs : public IDialogs
{
public:
    struct TBox
    {
        QString Kind; // "error" or "question"
        QString Text;
        QString Caption;
        QWidget *Owner = nullptr;
    };

    QList<TBox> Boxes;
    QList<QPointer<QDialog>> Shown;
    // The answer to questions; OnQuestion runs while the question is "open".
    bool Answer = true;
    std::function<void()> OnQuestion;
    // Runs while a dialog is "shown"; the dialog counts as visible meanwhile.
    std::function<void(QDialog *)> OnModal;

    void ShowError(const QString &Text, const QString &Caption) override
    {
        Boxes.append({QStringLiteral("error"), Text, Caption, nullptr});
    }

    bool AskYesNo(QWidget *Owner, const QString &Text, const QString &Caption) override
    {
        Boxes.append({QStringLiteral("question"), Text, Caption, Owner});
        if (OnQuestion) {
            OnQuestion();
        }
        return Answer;
    }

    void ExecModal(QDialog *Dialog) override
    {
        Shown.append(Dialog);
        Dialog->show();
        if (OnModal) {
            OnModal(Dialog);
        }
        Dialog->hide();
    }

    // The error boxes shown, each as "caption: text".
    QStringList ErrorTexts() const
    {
        QStringList Texts;
        for (const TBox &Box : Boxes) {
            if (Box.Kind == QStringLiteral("error")) {
                Texts.append(Box.Caption + QStringLiteral(": ") + Box.Text);
            }
        }
        return Texts;
    }
};

class TRecordingUrls : public IUrlOpener
{
public:
    QList<QUrl> Opened;
    bool OpenUrl(const QUrl &Url) override
    {
        Opened.append(Url);
        return true;
    }
};

class TRecordingSound : public ISoundPlayer
{
public:
    QStringList Played;
    void PlaySound(const QString &FileName) override { Played.append(FileName); }
};

// Collects what reaches the program's default error report while it lives.
class TErrorRecorder
{
public:
    TErrorRecorder()
    {
        SetErrorReport([this](const QString &Text) { Reports.append(Text); });
    }
    ~TErrorRecorder() { SetErrorReport(nullptr); }
    TErrorRecorder(const TErrorRecorder &) = delete;
    TErrorRecorder &operator=(const TErrorRecorder &) = delete;

    QStringList Reports;
};

// A program folder in a temporary folder, with the user's autostart folder beside it, and
// the services of one run of the program.
class TProgramFolder
{
public:
    TProgramFolder()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config.path()));
        Services.ProgramPath = Folder.filePath(QStringLiteral("tarvolink-notify"));
        Services.Dialogs = &Dialogs;
        Services.Urls = &Urls;
        Services.Sound = &Sound;
        Services.IsOnline = [] { return true; };
        Services.DownloadLimits.ReceiveTimeoutMs = 5000;
    }

    QString Path(const QString &Name) const { return Folder.filePath(Name); }
    QString IniPath() const { return Path(QStringLiteral("tarvolink-notify.INI")); }
    QString AutostartEntry() const
    {
        return Config.filePath(QStringLiteral("autostart/TarvolinkNotify.desktop"));
    }

    void Write(const QString &Name, const QByteArray &Bytes) const
    {
        QFile File(Path(Name));
        QVERIFY(File.open(QIODevice::WriteOnly));
        QCOMPARE(File.write(Bytes), Bytes.size());
    }
    QByteArray Read(const QString &Name) const
    {
        QFile File(Path(Name));
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
    void WriteCategories(const QByteArray &Lines) const
    {
        Write(QStringLiteral("categories.txt"), Lines);
    }
    // The settings file with the exchange at Site and the given further lines.
    void WriteIni(const QUrl &Site, const QByteArray &Lines = QByteArray()) const
    {
        const QByteArray Address = Site.toString(QUrl::StripTrailingSlash).toUtf8();
        Write(QStringLiteral("tarvolink-notify.INI"), "[Main]\nSite=" + Address + "\n" + Lines);
    }

    // Makes the program and runs its start-up.
    std::unique_ptr<TNotifier> Start(bool *Started = nullptr)
    {
        auto Notifier = std::make_unique<TNotifier>(Services);
        const bool Ok = Notifier->Start();
        if (Started != nullptr) {
            *Started = Ok;
        }
        return Notifier;
    }

    // Writes the one category "Дизайн" (7) and the settings file for the exchange at Site
    // with the given further lines, then makes the program and runs its start-up. Null
    // when the start-up failed.
    std::unique_ptr<TNotifier> StartWithOneCategory(const QUrl &Site,
                                                    const QByteArray &Lines = QByteArray())
    {
        WriteCategories("Дизайн=7\n");
        WriteIni(Site, Lines);
        bool Started = false;
        auto Notifier = Start(&Started);
        if (!Started) {
            Notifier.reset();
        }
        return Notifier;
    }

    QTemporaryDir Folder;
    QTemporaryDir Config;
    TRecordingDialogs Dialogs;
    TRecordingUrls Urls;
    TRecordingSound Sound;
    TServices Services;
};

// The exchange's feed: ten header nodes, then items newest first. Each item is
// {title, link, pubDate, category id}.
struct TFeedItem
{
    QString Title;
    QString Link;
    QString PubDate;
    QString CategoryId;
};

inline QByteArray FeedOf(const QList<TFeedItem> &Items)
{
    QString Xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                       "<title>t</title><link>l</link><description>d</description>"
                       "<language>ru</language><pubDate>p</pubDate>"
                       "<lastBuildDate>b</lastBuildDate><generator>g</generator>"
                       "<ttl>5</ttl><image>i</image><copyright>c</copyright>\n");
    for (const TFeedItem &Item : Items) {
        Xml += QStringLiteral("<item><title>%1</title><link>%2</link><description>"
                              "Категория: &lt;a href=\"http://x/projects/?category_id=%4\"&gt;"
                              "Категория %4&lt;/a&gt;&lt;br /&gt;Бюджет: &lt;b&gt;100 руб."
                              "&lt;/b&gt;&lt;br /&gt;Текст проекта</description>"
                              "<pubDate>%3</pubDate></item>\n")
                   .arg(Item.Title, Item.Link, Item.PubDate, Item.CategoryId);
    }
    Xml += QStringLiteral("</channel></rss>\n");
    return Xml.toUtf8();
}
