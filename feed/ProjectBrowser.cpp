/*
 * Steps and deletion only move the index; Display then clamps it, reports the project as displayed
 * and stores the link that CurrentPage checks.
 */
#include "feed/ProjectBrowser.h"

TProjectInfo *TProjectBrowser::Display(bool OnScreen)
{
    // An empty list gives -1 here, which the next test raises to 0.
    if (FCurrentIndex >= FProjects.Count()) {
        FCurrentIndex = FProjects.Count() - 1;
    }
    if (FCurrentIndex < 0) {
        FCurrentIndex = 0;
    }
    if (FProjects.IsEmpty()) {
        return nullptr;
    }
    FProjects.Displayed(FCurrentIndex, OnScreen);
    TProjectInfo &Project = FProjects.At(FCurrentIndex);
    FCurrentLink = Project.Link;
    return &Project;
}

bool TProjectBrowser::Previous()
{
    if (FCurrentIndex <= 0) {
        return false;
    }
    GoTo(FCurrentIndex - 1);
    return true;
}

bool TProjectBrowser::Next()
{
    if (FCurrentIndex >= FProjects.Count() - 1) {
        return false;
    }
    GoTo(FCurrentIndex + 1);
    return true;
}

bool TProjectBrowser::DeleteCurrent()
{
    if (FProjects.IsEmpty()) {
        return false;
    }
    FProjects.Delete(FCurrentIndex);
    // Count has already shrunk: deleting index 2 of 3 moves to 1, and deleting the only project
    // gives -1 until Display.
    GoTo(FCurrentIndex < FProjects.Count() ? FCurrentIndex : FProjects.Count() - 1);
    return true;
}

std::optional<QUrl> TProjectBrowser::CurrentPage() const
{
    const QUrl Link(FCurrentLink.trimmed());
    // QUrl lowercases the scheme, so "HTTP" matches too.
    if (Link.isValid() && (Link.scheme() == u"http" || Link.scheme() == u"https") &&
        !Link.host().isEmpty()) {
        return Link;
    }
    return std::nullopt;
}
