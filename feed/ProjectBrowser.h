#pragma once

#include "feed/ProjectInfo.h"

#include <QString>
#include <QUrl>

#include <optional>

// Which project of the list is on display, and the steps through the list: the logic of the
// pop-up without the pop-up. The position is an index into the list that new projects, put in
// front of the list, leave as it is; so after projects arrived the display shows whatever
// project now stands at that position.
class TProjectBrowser
{
public:
    explicit TProjectBrowser(TProjectList &Projects) : FProjects(Projects) {}

    // The index of the project on display (0 for an empty list once displayed).
    int CurrentIndex() const { return FCurrentIndex; }
    // Puts the display at Index; the next Display brings it into the list.
    void GoTo(int Index) { FCurrentIndex = Index; }

    // The project to display now: the position brought into the list (at most the last
    // project, at least 0) and the link of the project there kept; the project counts as
    // viewed when the display is OnScreen (a refresh of a hidden display marks nothing). Null
    // for an empty list.
    TProjectInfo *Display(bool OnScreen);

    // The steps of the buttons: each puts the display at the project it goes to and returns
    // true, or returns false where there is no such project, and nothing is to be displayed
    // anew. Deleting removes the project at the position, and the next older one moves into
    // view, or the new last one at the end of the list.
    bool Previous();
    bool Next();
    bool DeleteCurrent();
    // The first and the last project; an empty list shows its empty state.
    void First() { GoTo(0); }
    void Last() { GoTo(FProjects.Count() - 1); }

    // The link of the project displayed last: it stays after that project is deleted.
    const QString &CurrentLink() const { return FCurrentLink; }
    // The page the title opens: the current link when it is a web page (http or https with
    // a host, blanks around it dropped). The feed is outside input: never a file, a script or
    // a program.
    std::optional<QUrl> CurrentPage() const;

private:
    TProjectList &FProjects;
    int FCurrentIndex = 0;
    QString FCurrentLink;
};
