/*
 * Makes up project announcements and writes them out as an RSS document. A running project number
 * drives the choice of category and sample text, so the same calls on the same category lists give
 * the same titles. History goes in at the back of the list and new projects at the front, which
 * keeps it newest first. The document is rendered from that list on each request, and the entity
 * tag is a hash of the rendered bytes. Set the site address before adding projects, because a
 * made-up project link is fixed when the project is created.
 */
#include "StandinFeed.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct TSample
{
    // The category the announcement belongs to, and a second one or 0.
    int CategoryId;
    int SubCategoryId;
    // Plain UTF-8 text without mark-up: MakeProject decodes it, and escaping waits until the feed
    // is written.
    const char *Title;
    const char *Budget;
    const char *Text;
};

// Made-up announcements in the exchange's manner, each in the category it would be posted
// in; quotes on purpose.
const std::array<TSample, 22> Samples{{
    {12, 5, "Сайт-визитка для строительной компании", "15 000 руб.",
     "Нужен сайт-визитка на 5-7 страниц для компании \"СтройДом\". Дизайн есть, нужна "
     "вёрстка и подключение к системе управления."},
    {5, 1, "Доработка интернет-магазина на PHP", "25 000 руб.",
     "Есть магазин, нужно добавить фильтр товаров и оплату картой. Код аккуратный, доступ "
     "к тестовому серверу дадим."},
    {1, 0, "Скрипт выгрузки заказов в таблицу", "2 500 руб.",
     "Выгрузка заказов из CRM в таблицу каждый час, на Python или PHP."},
    {23, 1, "Мобильное приложение для записи к врачу", "по договорённости",
     "Приложение под Android и iOS: расписание, запись, напоминания. Ждём оценку сроков и "
     "примеры работ."},
    {7, 12, "Дизайн главной страницы для школы танцев", "12 000 руб.",
     "Нужен современный дизайн главной и двух внутренних страниц, фирменные цвета есть."},
    {9, 0, "Логотип для кофейни \"Зерно\"", "8 000 руб.",
     "Требуется логотип и простой фирменный стиль: вывеска, меню, стаканчики."},
    {14, 9, "Макет буклета для выставки", "5 000 руб.",
     "Буклет А4, два сгиба, текст и фотографии дадим. Печать не нужна."},
    {3, 0, "Тексты для лендинга курсов английского", "4 000 руб.",
     "Нужно 5 блоков продающего текста, тон дружелюбный, без канцелярита."},
    {16, 0, "Перевод инструкции с английского на русский", "3 500 руб.",
     "Техническая инструкция, 12 страниц, термины из области \"умного дома\"."},
    {11, 17, "Продвижение сайта автосервиса в поиске", "12 000 руб. в месяц",
     "Региональное продвижение по городу, аудит, семантика, отчёты раз в месяц."},
    {17, 0, "Настройка рекламы для магазина цветов", "10 000 руб.",
     "Запустить и вести рекламные кампании на месяц, бюджет на показы отдельно."},
    {19, 0, "Предметная съёмка для каталога", "6 000 руб.",
     "40 предметов посуды на белом фоне, обработка и кадрирование."},
    {21, 0, "Монтаж рекламного ролика на 30 секунд", "7 000 руб.",
     "Исходники сняты, нужен монтаж, титры и музыка. Пример стиля пришлём."},
    {25, 7, "3D-визуализация кухни", "9 000 руб.",
     "Визуализация кухни по замерам, 3 ракурса, материалы по каталогу заказчика."},
    {28, 0, "Настройка сервера и резервного копирования", "6 000 руб.",
     "Сервер на Debian: веб-сервер, почта, ежедневные копии базы данных."},
    {5, 0, "Вёрстка писем для рассылки", "3 000 руб.",
     "Три шаблона писем, адаптивная вёрстка, проверка в популярных почтовых программах."},
    {12, 7, "Интернет-магазин детских игрушек под ключ", "60 000 руб.",
     "Каталог на 300 товаров, корзина, оплата, доставка. Нужен дизайн и наполнение."},
    {1, 28, "Бот для приёма заявок", "8 000 руб.",
     "Бот принимает заявки с сайта и пересылает менеджерам, с простой панелью настроек."},
    {23, 0, "Доработка приложения доставки еды", "30 000 руб.",
     "Добавить оплату в приложении и отслеживание курьера на карте."},
    {5, 12, "Перенос сайта на новую систему управления", "18 000 руб.",
     "Сайт на 40 страниц, сохранить адреса страниц и позиции в поиске."},
    {12, 0, "Лендинг для фестиваля \"Летний джаз\"", "14 000 руб.",
     "Одна страница с программой, билетами и картой, сдать за две недели."},
    {1, 0, "Парсер цен конкурентов", "5 000 руб.",
     "Собирать цены с трёх сайтов раз в сутки и складывать в таблицу."},
}};

// Works character by character, so the ampersand of an entity it has just written is never escaped
// again. Line feeds become breaks, as HTML would otherwise show them as spaces.
QString HtmlEscaped(const QString &Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (const QChar C : Text) {
        switch (C.unicode()) {
        case '&':
            Result += QStringLiteral("&amp;");
            break;
        case '<':
            Result += QStringLiteral("&lt;");
            break;
        case '>':
            Result += QStringLiteral("&gt;");
            break;
        case '"':
            Result += QStringLiteral("&quot;");
            break;
        case '\n':
            Result += QStringLiteral("<br />");
            break;
        default:
            Result += C;
        }
    }
    return Result;
}

// Escapes for element content only: quotes stay as they are, so the result does not suit an
// attribute value.
QString XmlText(const QString &Text)
{
    QString Result = Text;
    // The ampersand has to go first. Replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    Result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    Result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    Result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return Result;
}

// Text is always escaped, so child elements can't be passed through it; Rss puts the image element
// together by hand for that reason.
QString Element(const QString &Name, const QString &Text)
{
    return QStringLiteral("<%1>%2</%1>").arg(Name, XmlText(Text));
}

} // namespace

QList<TStandinCategory> ParseStandinCategories(const QByteArray &Data)
{
    QList<TStandinCategory> Result;
    const QString Text = QString::fromUtf8(Data);
    // A run of line ends counts as one separator, so CRLF files and blank lines need no handling
    // of their own.
    for (const QString &Line : Text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        // The first "=" divides the line. A name that holds one itself, as in "A=B=5", leaves
        // "B=5" for the number and the line is dropped.
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (Eq < 0)
            continue;
        bool Ok = false;
        const int Id = Line.mid(Eq + 1).trimmed().toInt(&Ok);
        if (Ok)
            Result.append({Line.left(Eq), Id});
    }
    return Result;
}

// FUsedIds must never stay empty: MakeProject divides by its size. With no ids given, every known
// category takes part; with no categories either, id 5 stands in, which has samples of its own.
TStandinFeed::TStandinFeed(QList<TStandinCategory> Categories, QList<int> UsedCategoryIds)
    : FCategories(std::move(Categories)), FUsedIds(std::move(UsedCategoryIds))
{
    if (FUsedIds.isEmpty()) {
        for (const TStandinCategory &Category : FCategories)
            FUsedIds.append(Category.Id);
    }
    if (FUsedIds.isEmpty())
        FUsedIds.append(5);
    // Gives FChangedAt a valid time before the first project, since Rss prints it even for an
    // empty feed.
    Touch();
}

QString TStandinFeed::CategoryName(int Id) const
{
    for (const TStandinCategory &Category : FCategories) {
        if (Category.Id == Id)
            return Category.Name;
    }
    // Ids outside the category list still get a readable name, so a caller may add a project with
    // any id.
    return QStringLiteral("Разное");
}

QString TStandinFeed::RssDate(const QDateTime &Value)
{
    // Whole minutes, with the sign kept apart so that the division and remainder below work on a
    // positive number: -12600 seconds gives -210, then 3 and 30, written "-0330".
    const int Offset = Value.offsetFromUtc() / 60;
    const int Abs = Offset < 0 ? -Offset : Offset;
    // The C locale keeps day and month names English whatever the system language is.
    return QLocale::c().toString(Value, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" %1%2%3")
               .arg(Offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(Abs / 60, 2, 10, QLatin1Char('0'))
               .arg(Abs % 60, 2, 10, QLatin1Char('0'));
}

bool TStandinFeed::HasCategory(int Id) const
{
    return std::any_of(FCategories.cbegin(), FCategories.cend(),
                       [Id](const TStandinCategory &Category) { return Category.Id == Id; });
}

TStandinProject TStandinFeed::MakeProject(const TStandinProjectRequest &Request,
                                          const QDateTime &Published)
{
    const int Number = FNextNumber++;
    const auto UsedCount = static_cast<int>(FUsedIds.size());
    // The argument of value_or is evaluated even when the caller chose a category, so FUsedIds is
    // read on every call.
    const int CategoryId = Request.CategoryId.value_or(FUsedIds.at(Number % UsedCount));

    // An announcement of that category, taking turns among them; any one when the
    // category has none.
    std::vector<const TSample *> Matching;
    for (const TSample &Candidate : Samples) {
        if (Candidate.CategoryId == CategoryId)
            Matching.push_back(&Candidate);
    }
    // The remainder of Number already picks the category, so the quotient picks the sample and
    // moves on once per round. With four used ids, 12345 gives index 1 and quotient 3086; if that
    // id is 5, with three samples, 3086 % 3 takes the third, and the category's next turn, 12349,
    // takes the first.
    const TSample &Sample =
        Matching.empty()
            ? Samples.at(static_cast<std::size_t>(Number) % Samples.size())
            : *Matching.at(static_cast<std::size_t>(Number / UsedCount) % Matching.size());

    TStandinProject Project;
    Project.Number = Number;
    Project.Title = Request.Title.isEmpty() ? QString::fromUtf8(Sample.Title) : Request.Title;
    Project.Link = Request.Link.isEmpty() ? QStringLiteral("%1/projects/%2/").arg(FSite).arg(Number)
                                          : Request.Link;
    Project.CategoryId = CategoryId;
    // An explicit value wins, and 0 there asks for a single category. A sample's own second
    // category is used only if the sample really belongs to the chosen category and the id is in
    // the list; otherwise the field stays 0.
    if (Request.SubCategoryId)
        Project.SubCategoryId = *Request.SubCategoryId;
    else if (!Request.CategoryId && !Matching.empty() && HasCategory(Sample.SubCategoryId))
        Project.SubCategoryId = Sample.SubCategoryId;
    Project.Budget = Request.Budget.isEmpty() ? QString::fromUtf8(Sample.Budget) : Request.Budget;
    Project.Text = Request.Text.isEmpty() ? QString::fromUtf8(Sample.Text) : Request.Text;
    // A caller's date changes only the text on the feed; FNewest and FOldest follow Published.
    Project.PubDate = Request.PubDate.isEmpty() ? RssDate(Published) : Request.PubDate;
    return Project;
}

void TStandinFeed::AddHistory(int Count)
{
    // Starting from the oldest project lets a second call carry on further into the past.
    QDateTime Published = FOldest.isValid() ? FOldest : QDateTime::currentDateTime();
    Published = Published.addMSecs(-Published.time().msec());
    for (int I = 0; I < Count; ++I) {
        // The gap grows by 13 seconds a step. On an empty feed at 12:00:00 the projects fall at
        // 11:53:00, 11:45:47 and 11:38:21.
        Published = Published.addSecs(-7 * 60 - 13 * I);
        FProjects.append(MakeProject({}, Published));
        FOldest = Published;
        // Only the first project of an unused feed is the newest; those after it are older.
        if (!FNewest.isValid())
            FNewest = Published;
    }
    Touch();
}

const TStandinProject &TStandinFeed::AddNew(const TStandinProjectRequest &Request)
{
    QDateTime Published = QDateTime::currentDateTime();
    if (FNewest.isValid() && Published <= FNewest)
        Published = FNewest.addSecs(1);
    Published = Published.addMSecs(-Published.time().msec());
    FNewest = Published;
    // Gives a later AddHistory a point to go back from.
    if (!FOldest.isValid())
        FOldest = Published;
    FProjects.prepend(MakeProject(Request, Published));
    Touch();
    // The reference points into FProjects, so use or copy it before the list changes again.
    return FProjects.constFirst();
}

void TStandinFeed::Clear()
{
    // The number counter, FNewest and FOldest are kept, so projects added afterwards don't reuse
    // earlier numbers.
    FProjects.clear();
    Touch();
}

void TStandinFeed::Touch()
{
    const QDateTime Now = QDateTime::currentDateTimeUtc();
    FChangedAt = Now.addMSecs(-Now.time().msec());
}

QByteArray TStandinFeed::ETag() const
{
    // Renders the whole document on each call. The tag is the first 20 hex digits of the hash, and
    // the quotes are part of it, as HTTP requires.
    return '"' + QCryptographicHash::hash(Rss(), QCryptographicHash::Sha1).toHex().left(20) + '"';
}

QString TStandinFeed::CategoryLink(int Id) const
{
    return QStringLiteral("<a href=\"%1/projects/?category_id=%2\">%3</a>")
        .arg(FSite)
        .arg(Id)
        .arg(HtmlEscaped(CategoryName(Id)));
}

// Returns HTML, not XML: the caller still has to wrap or escape it for the feed. Category links
// use the current site address, unlike the stored project link.
QString TStandinFeed::Description(const TStandinProject &Project) const
{
    QString Html = QStringLiteral("Категория: ") + CategoryLink(Project.CategoryId);
    if (Project.SubCategoryId != 0)
        Html += QStringLiteral(" / ") + CategoryLink(Project.SubCategoryId);
    // Both values go in with one arg call, so a "%2" inside the budget is not taken for a
    // placeholder.
    Html += QStringLiteral("<br />Бюджет: <b>%1</b><br />%2")
                .arg(HtmlEscaped(Project.Budget), HtmlEscaped(Project.Text));
    return Html;
}

QByteArray TStandinFeed::Rss() const
{
    // The channel's dates are those of its last change, so that the document stays the same
    // until a project comes or goes.
    const QString Now = RssDate(FChangedAt.toLocalTime());
    QString Xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                 "<rss version=\"2.0\">\n<channel>\n");
    // Exactly ten header elements: the program takes every later child for an item.
    const QStringList Header{
        Element(QStringLiteral("title"), QStringLiteral("Tarvolink: новые проекты")),
        Element(QStringLiteral("link"), FSite + QLatin1Char('/')),
        Element(QStringLiteral("description"), QStringLiteral("Новые проекты на бирже Tarvolink")),
        Element(QStringLiteral("language"), QStringLiteral("ru")),
        Element(QStringLiteral("pubDate"), Now),
        Element(QStringLiteral("lastBuildDate"), Now),
        Element(QStringLiteral("generator"), QStringLiteral("Tarvolink RSS")),
        Element(QStringLiteral("ttl"), QStringLiteral("5")),
        QStringLiteral("<image>%1%2%3</image>")
            .arg(Element(QStringLiteral("url"), FSite + QStringLiteral("/logo.gif")),
                 Element(QStringLiteral("title"), QStringLiteral("Tarvolink")),
                 Element(QStringLiteral("link"), FSite + QLatin1Char('/'))),
        Element(QStringLiteral("copyright"), QStringLiteral("Tarvolink")),
    };
    for (const QString &Line : Header)
        Xml += QStringLiteral("  ") + Line + QLatin1Char('\n');

    for (const TStandinProject &Project : FProjects) {
        // In the escaped form text is escaped twice: "<" in a budget becomes "&lt;" here and
        // "&amp;lt;" in Element, and an XML parser hands back the HTML. The form depends on the
        // project's number, not its position, so an item keeps it when newer ones arrive: 12345 is
        // escaped, 12346 is character data. Mark-up with "]]>" is escaped too, as that would end
        // the section early.
        const QString Html = Description(Project);
        // Half the items carry the mark-up as character data, half as escaped text: the
        // exchange has used both.
        const QString DescriptionXml =
            Project.Number % 2 == 0 && !Html.contains(QStringLiteral("]]>"))
                ? QStringLiteral("<description><![CDATA[%1]]></description>").arg(Html)
                : Element(QStringLiteral("description"), Html);
        // All four parts are filled in at once, so percent signs in a title or link stay
        // untouched.
        Xml += QStringLiteral("  <item>\n    %1\n    %2\n    %3\n    %4\n  </item>\n")
                   .arg(Element(QStringLiteral("title"), Project.Title),
                        Element(QStringLiteral("link"), Project.Link), DescriptionXml,
                        Element(QStringLiteral("pubDate"), Project.PubDate));
    }
    Xml += QStringLiteral("</channel>\n</rss>\n");

    // Must name the same encoding as the XML declaration at the top of the document.
    QStringEncoder Encoder("windows-1251");
    return Encoder.encode(Xml);
}
