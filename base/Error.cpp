#include "base/Error.h"

namespace {

TErrorReportFn &InstalledReport()
{
    static TErrorReportFn Report;
    return Report;
}

bool ReportOpen = false;

} // namespace

void SetErrorReport(TErrorReportFn Report)
{
    InstalledReport() = std::move(Report);
}

void ReportError(const QString &Text)
{
    if (ReportOpen || !InstalledReport()) {
        return;
    }
    ReportOpen = true;
    try {
        InstalledReport()(Text);
    } catch (...) {
        // A report that cannot be shown must not take the program down.
    }
    ReportOpen = false;
}

void TReportOnce::operator()(const QString &Text)
{
    if (!FTold.contains(Text)) {
        FTold.insert(Text);
        ReportError(Text);
    }
}
