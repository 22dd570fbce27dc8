#include "feed/FeedUpdate.h"

#include "feed/Download.h"
#include "feed/Error.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

TFeedUpdate::TFeedUpdate(TProjectList &Projects, const TCategoryFilter &Filter, TServices Services,
                         QObject *Parent)
    : QObject(Parent), FProjects(Projects), FFilter(Filter), FServices(std::move(Services))
{
    if (!FServices.IsOnline) {
        FServices.IsOnline = [] { return IsOnline(); };
    }
    if (!FServices.Download) {
        FServices.Download = [](const QString &URL, const QString &FileName) {
            return DownloadFile(URL, FileName);
        };
    }
    connect(&Timer1, &QTimer::timeout, this, [this] {
        // The poll has already switched the timer on again; the error goes to the report.
        try {
            Timer1Timer();
        } catch (const EError &E) {
            Q_EMIT PollFailed(E.Message());
        } catch (const std::exception &E) {
            Q_EMIT PollFailed(QString::fromLocal8Bit(E.what()));
        } catch (...) {
            Q_EMIT PollFailed(QStringLiteral("Неизвестная ошибка"));
        }
    });
}

void TFeedUpdate::UpdateAction()
{
    // A second update would download into the same temporary file.
    if (FUpdating) {
        return;
    }
    const QDir Folder(FServices.TempFolder);
    const QString TempFile = Folder.filePath(QStringLiteral("~.dat"));
    // The download lets other events run: the program may close meanwhile and take this
    // object with it. From then on nothing of it is touched; the file goes all the same.
    const QPointer<TFeedUpdate> Self(this);
    const auto RemoveTempFile = qScopeGuard([&TempFile] { QFile::remove(TempFile); });

    FUpdating = true;
    const auto Download = FServices.Download;
    const QString FeedUrl = FServices.FeedUrl;
    bool Downloaded = false;
    {
        const auto Done = qScopeGuard([&Self] {
            if (Self) {
                Self->FUpdating = false;
            }
        });
        // A folder that cannot be made fails the download, quietly as any other failure.
        Downloaded = QDir().mkpath(Folder.path()) && Download(FeedUrl, TempFile);
    }
    if (!Downloaded || !Self) {
        return;
    }

    const int Added = FReader.ReadFeed(TempFile, FProjects, FFilter);
    if (Added != 0) {
        if (FServices.Sound) {
            FServices.Sound->PlaySound(FServices.SoundFile);
        }
        Q_EMIT ShowProjects();
    }
}

void TFeedUpdate::Timer1Timer()
{
    Timer1.stop();
    const QPointer<TFeedUpdate> Self(this);
    const auto Restart = qScopeGuard([&Self] {
        if (Self) {
            Self->Timer1.start();
        }
    });
    if (!FServices.IsOnline()) {
        return;
    }
    UpdateAction();
    if (Self) {
        Q_EMIT DisplayProject();
    }
}
