// The command line: the two answers the program gives on the terminal, and Qt's own options,
// which go on to Qt.

#include "app/CommandLine.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Qt's options (the application's, the widgets' and the X11 platform's), written here
// without their leading dash; Qt takes them with one dash or two.
constexpr std::array<std::string_view, 16> QtOptionsWithValue{"platform",
                                                              "platformpluginpath",
                                                              "platformtheme",
                                                              "plugin",
                                                              "qwindowgeometry",
                                                              "qwindowicon",
                                                              "qwindowtitle",
                                                              "session",
                                                              "geometry",
                                                              "title",
                                                              "icon",
                                                              "display",
                                                              "name",
                                                              "visual",
                                                              "style",
                                                              "stylesheet"};
// These stand alone: the argument after one of them is read as an option in its own right.
constexpr std::array<std::string_view, 7> QtFlags{"reverse", "testability", "widgetcount", "dograb",
                                                  "nograb",  "qdebug",      "qdevel"};
// Options that carry their value after "=".
constexpr std::array<std::string_view, 3> QtOptionsWithEquals{
    "style=", "stylesheet=", "qmljsdebugger="};

// The match is exact and case-sensitive. No list holds an empty name, so an empty Name is never
// found.
template <std::size_t N>
bool Among(const std::array<std::string_view, N> &Names, std::string_view Name)
{
    return std::find(Names.cbegin(), Names.cend(), Name) != Names.cend();
}

// Covers a value joined to its option: "style=fusion" is not equal to "style" but starts with
// "style=". An empty value, as in "style=", passes too.
bool StartsWithOneOf(std::string_view Name)
{
    return std::any_of(QtOptionsWithEquals.cbegin(), QtOptionsWithEquals.cend(),
                       [Name](std::string_view Prefix) { return Name.starts_with(Prefix); });
}

QByteArray Usage()
{
    return QStringLiteral(
               "Использование: tarvolink-notify [--help | --version]\n"
               "\n"
               "Информер новых проектов биржи Tarvolink: живёт в области уведомлений,\n"
               "получает ленту новых проектов и сообщает о проектах выбранных категорий\n"
               "звуком и окном. Если программа уже запущена, новый запуск показывает\n"
               "её окно с проектами.\n"
               "\n"
               "  -h, --help  показать эту справку и выйти\n"
               "  --version   показать версию программы и выйти\n"
               "\n"
               "Принимаются и стандартные параметры Qt (-platform, -display, -style и другие).\n"
               "Где лежат настройки и файлы программы, описано в man tarvolink-notify.\n")
        .toUtf8();
}

// Output stays empty, so AnswerCommandLine writes only to the error output and returns 2.
TCommandLineAnswer Mistake(const QString &Text)
{
    return {2,
            {},
            (QStringLiteral("tarvolink-notify: ") + Text +
             QStringLiteral("\nСправка: tarvolink-notify --help\n"))
                .toUtf8()};
}

} // namespace

// Goes from left to right and stops at the first argument that gives an answer, so an unknown
// option before "--help" yields the error and not the usage text.
TCommandLineAnswer ReadCommandLine(int argc, const char *const *argv)
{
    for (int I = 1; I < argc; ++I) {
        const std::string_view Argument = argv[I];
        // Compared with the dashes on, so "-help" does not match here and ends as an unknown
        // option.
        if (Argument == "--help" || Argument == "-h") {
            return {0, Usage(), {}};
        }
        if (Argument == "--version") {
            // TN_VERSION must be a string literal, as the compiler joins it to its neighbours.
            return {0, QByteArrayLiteral("tarvolink-notify " TN_VERSION "\n"), {}};
        }
        std::string_view Name = Argument;
        // At most two dashes come off: "---style" leaves "-style", which is in no list. A word
        // without a dash becomes an empty name and is refused below as unknown.
        if (Name.starts_with("--")) {
            Name.remove_prefix(2);
        } else if (Name.starts_with('-')) {
            Name.remove_prefix(1);
        } else {
            Name = {};
        }
        const QString Quoted = QStringLiteral("«%1»").arg(QString::fromUtf8(argv[I]));
        if (Among(QtOptionsWithValue, Name)) {
            if (++I == argc) {
                return Mistake(QStringLiteral("параметру %1 нужно значение").arg(Quoted));
            }
        } else if (!Among(QtFlags, Name) && !StartsWithOneOf(Name)) {
            return Mistake(QStringLiteral("неизвестный параметр %1").arg(Quoted));
        }
    }
    // ExitCode is not set, which tells the caller to start the program.
    return {};
}

std::optional<int> AnswerCommandLine(int argc, const char *const *argv)
{
    const TCommandLineAnswer Answer = ReadCommandLine(argc, argv);
    // An answer that does not reach the standard output (a full disk, a closed descriptor)
    // is a failure, as with the standard tools: it is said on the error output.
    errno = 0;
    // The flush is part of the test because stdout is buffered: fwrite can succeed into the buffer
    // while the disk's error shows only when the buffer is written out.
    if (!Answer.Output.isEmpty() &&
        (std::fwrite(Answer.Output.constData(), 1, static_cast<std::size_t>(Answer.Output.size()),
                     stdout) != static_cast<std::size_t>(Answer.Output.size()) ||
         std::fflush(stdout) != 0)) {
        // A failure that left errno at 0 is reported as a general input/output error rather than
        // as success.
        std::fprintf(stderr, "tarvolink-notify: ошибка записи: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return EXIT_FAILURE;
    }
    // An empty Error prints nothing, so this needs no condition.
    std::fputs(Answer.Error.constData(), stderr);
    return Answer.ExitCode;
}
