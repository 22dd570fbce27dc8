#include "feed/FeedReader.h"

#include "base/Error.h"
#include "feed/FeedText.h"
#include "feed/FeedXml.h"
#include "feed/TextPos.h"

#include <QDateTime>
#include <QFile>

namespace {

// The first ten child nodes of "channel" describe the channel; the items follow.
constexpr int HeaderNodes = 10;

enum TField
{
    PubDate,
    Title,
    Link,
    Description
};

const QStringList &FieldNames()
{
    static const QStringList Names = {QStringLiteral("pubDate"), QStringLiteral("title"),
                                      QStringLiteral("link"), QStringLiteral("description")};
    return Names;
}

// The text of an item's child element: empty when the item lacks it.
QString FieldText(const TFeedNode &Item, TField Which)
{
    const TFeedField &Field = Item.Fields.at(Which);
    if (Field.Complex) {
        throw EError(QStringLiteral("Элемент «%1» ленты проектов содержит не только текст")
                         .arg(FieldNames().at(Which)));
    }
    return Field.Text;
}

QString Unquoted(QString S)
{
    return S.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

// Cuts from D the part from Label up to (not including) End, and removes everything up to
// and including End from D.
QString TakePart(QString &D, const QString &Label, const QString &End)
{
    const qsizetype A = Pos(Label, D);
    const qsizetype B = Pos(End, D);
    QString Part = Copy(D, A, B - A);
    Delete(D, 1, B + End.size() - 1);
    return Part;
}

} // namespace

TFeedReader::TFeedReader(std::function<qint64()> Now) : FNow(std::move(Now))
{
    if (!FNow) {
        FNow = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
}

int TFeedReader::ReadFeed(const QString &FileName, TProjectList &Projects,
                          const TCategoryFilter &Filter)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
        throw EError(QStringLiteral("Не удалось открыть файл ленты проектов %1: %2")
                         .arg(FileName, File.errorString()));
    }
    return ReadFeedData(File.readAll(), Projects, Filter);
}

int TFeedReader::ReadFeedData(const QByteArray &Data, TProjectList &Projects,
                              const TCategoryFilter &Filter)
{
    static const QString CategoryLabel = QStringLiteral("Категория:");
    static const QString CategoryEnd = QStringLiteral("</a><br />");
    static const QString BudgetLabel = QStringLiteral("Бюджет:");
    static const QString BudgetEnd = QStringLiteral("</b><br />");
    static const QString KeyMark = QStringLiteral("category_id=");
    static const QString LinkEnd = QStringLiteral("\">");

    const TFeedChannel Channel = ParseFeedChannel(Data, FieldNames());
    // Dates beyond this are no guide to what is new.
    const TDateTime Horizon =
        DateTimeFromQt(QDateTime::fromMSecsSinceEpoch(FNow(), Qt::UTC).addMSecs(FutureMarginMs));
    const TProjectFilter Words =
        Filter.ProjectFilter ? TProjectFilter(Filter.ProjectFilter()) : TProjectFilter();
    int Count = 0;
    // Oldest item first, so that the newest ends up at the front of the list.
    for (auto I = static_cast<qsizetype>(Channel.Nodes.size()) - 1; I >= HeaderNodes; --I) {
        const TFeedNode &Item = Channel.Nodes.at(static_cast<std::size_t>(I));
        if (!Item.IsElement) {
            continue;
        }
        const TDateTime Published = RssDateToDateTime(FieldText(Item, PubDate));
        auto Project = std::make_unique<TProjectInfo>();
        Project->Link = FieldText(Item, Link);
        if (!IsNew(Published, Project->Link)) {
            continue;
        }
        Project->Title = FieldText(Item, Title);
        QString D = FieldText(Item, Description);
        Project->Category = TakePart(D, CategoryLabel, CategoryEnd);

        // The first category link gives the main key, a second one the sub key.
        const QString &Category = Project->Category;
        const qsizetype C1 = Pos(KeyMark, Category);
        const qsizetype E1 = Pos(LinkEnd, Category);
        const QString MainKey = Copy(Category, C1, E1 - C1);
        Project->CategoryKey = MainKey;
        const qsizetype C2 = Pos(KeyMark, Category, C1 + 1);
        const qsizetype E2 = Pos(LinkEnd, Category, E1 + 1);
        const QString SubKey = C2 == E2 ? QStringLiteral("-") : Copy(Category, C2, E2 - C2);
        const int M = IndexOfText(MainKey, Filter.Keys, false);
        int S = IndexOfText(SubKey, Filter.Keys, false);
        if (S == -1) {
            S = M;
        }
        if (M == -1 || !(Filter.Watched(M) || Filter.Watched(S))) {
            continue;
        }

        StripTags(Project->Category);
        Project->Category = Unquoted(Project->Category);
        Project->Budget = TakePart(D, BudgetLabel, BudgetEnd);
        StripTags(Project->Budget);
        Project->Viewed = false;
        StripTags(D);
        Project->Description = Unquoted(D);
        if (!Words.Passes(Project->Title, Project->Description, Project->Budget)) {
            continue;
        }
        Project->Published = Published;
        Accepted(Published, Project->Link, Horizon);
        Projects.Add(std::move(Project));
        ++Count;
    }
    // Once a reading is over, for a cost that stays linear in the items read.
    FAcceptedFromLast.removeIf([this](const std::pair<QString, TDateTime> &Project) {
        return Project.second < FLastPublished;
    });
    return Count;
}

bool TFeedReader::IsNew(TDateTime Published, const QString &Link) const
{
    return Published > 0 && Published >= FLastPublished &&
           !FAcceptedFromLast.contains({Link, Published});
}

void TFeedReader::Accepted(TDateTime Published, const QString &Link, TDateTime Horizon)
{
    FAcceptedFromLast.insert({Link, Published});
    if (Published <= Horizon && Published > FLastPublished) {
        FLastPublished = Published;
    }
}
