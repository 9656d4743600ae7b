/*
 * Turns the program's arguments into window and developer options, or into a text and exit status
 * that end the program. The tables of option rows feed the help text, the parser's option list and
 * the wording of a missing value, so these stay in step; reading a new option still needs its own
 * code in parseCommandLine. That function first settles the production mode, because the status of
 * a mistake depends on it, then drops the -serial flags, lets QCommandLineParser split the rest
 * and checks the results in turn. The first mistake or answer returns at once with exit set.
 */
#include "commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include "core/firmware.h"
#include "operations/bringup.h"

namespace zr58 {

namespace {

const QString kProgram = QStringLiteral("zr58-config");
// The major number is in the high byte and the minor in the low one, so 0x0101 is 1.1 and versions
// compare as plain numbers.
constexpr uint16_t kOldestFirmware = 0x0101;

struct OptionRow {
    QStringList names;
    QString valueName;  // empty for a switch
    QString description;
};

// The serial row is here for the help text alone; addOptions leaves it out of the parser.
QList<OptionRow> userOptions() {
    return {
        {{QStringLiteral("serial")},
         {},
         QStringLiteral("Режим производства (только первым аргументом, в любом регистре): "
                        "прочитав таксометр, вывести его серийный номер строкой и завершиться "
                        "с ним как с кодом выхода.")},
        {{QStringLiteral("port")},
         QStringLiteral("УСТРОЙСТВО"),
         QStringLiteral("Открыть этот последовательный порт вместо поиска кабеля (например, "
                        "/dev/ttyUSB0).")},
        {{QStringLiteral("h"), QStringLiteral("help")},
         {},
         QStringLiteral("Показать эту справку и завершиться.")},
        {{QStringLiteral("version")},
         {},
         QStringLiteral("Показать версию программы и завершиться.")},
    };
}

// The limits in these texts come from the same constants that parseFirmware and parseTab check
// against, so the help cannot drift from the checks.
QList<OptionRow> developerRows() {
    return {
        {{QStringLiteral("show-firmware")},
         QStringLiteral("X.Y"),
         QStringLiteral("Показать окно для прошивки X.Y (от %1 до %2).")
             .arg(FirmwareVersionText(kOldestFirmware), FirmwareVersionText(kNewestSupported))},
        {{QStringLiteral("show-tab")},
         QStringLiteral("N"),
         QStringLiteral("Открыть вкладку N (от 0 до %1).").arg(kTabCount - 1)},
        {{QStringLiteral("report-shown")},
         {},
         QStringLiteral("Вывести «shown», когда окно впервые нарисовано.")},
    };
}

// Qt's own options, read by the application object after this.
const QStringList kQtValueOptions = {
    QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("style"),         QStringLiteral("stylesheet"),
    QStringLiteral("session"),       QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowtitle"),  QStringLiteral("qwindowicon"),
    QStringLiteral("display"),       QStringLiteral("geometry")};
// Kept apart from the options with values: registered as one of those, -reverse would swallow the
// argument after it, such as the settings file.
const QStringList kQtSwitches = {QStringLiteral("reverse"), QStringLiteral("widgetcount")};

QString dashed(const QString& name) {
    return (name.size() == 1 || name == QLatin1String("serial") ? QStringLiteral("-")
                                                                : QStringLiteral("--")) +
           name;
}

// "-h, --help" or "--port УСТРОЙСТВО".
QString optionTitle(const OptionRow& row) {
    QStringList names;
    for (const QString& name : row.names) names << dashed(name);
    QString title = names.join(QStringLiteral(", "));
    if (!row.valueName.isEmpty()) title += QLatin1Char(' ') + row.valueName;
    return title;
}

// The option's title in a column, its description wrapped beside it.
QString optionLines(const OptionRow& row) {
    constexpr int kIndent = 2;
    constexpr int kColumn = 28;
    constexpr int kWidth = 80;
    QString text = QString(kIndent, QLatin1Char(' ')) + optionTitle(row);
    // A title stays on the description's line only if at least two spaces fit between them. "  -h,
    // --help" has 12 characters and is padded to 28; from 27 characters on, the description starts
    // on a new line.
    text = text.size() + 1 < kColumn ? text.leftJustified(kColumn)
                                     : text + QLatin1Char('\n') + QString(kColumn, u' ');
    int lineLength = kColumn;
    bool lineEmpty = true;
    for (const QString& word : row.description.split(QLatin1Char(' '))) {
        // The joining space counts too: at length 75 a word of 4 letters still fits (80), one of 5
        // wraps (81). A word wider than the whole column is not split but runs over the edge, and
        // lineEmpty keeps a blank line from appearing before it.
        if (!lineEmpty && lineLength + 1 + word.size() > kWidth) {
            text += QLatin1Char('\n') + QString(kColumn, u' ');
            lineLength = kColumn;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += QLatin1Char(' ');
            ++lineLength;
        }
        text += word;
        lineLength += int(word.size());
        lineEmpty = false;
    }
    return text + QLatin1Char('\n');
}

// Matches the single-dash form only. "--serial" stays in the list and is reported as unknown,
// since the parser has no such option.
bool isSerialFlag(const QString& argument) {
    return argument.compare(QLatin1String("-serial"), Qt::CaseInsensitive) == 0;
}

// An empty result means a switch or an unknown name; parseError takes it as "accepts no value".
QString valueNameOf(const QString& name) {
    for (const QList<OptionRow>& rows : {userOptions(), developerRows()}) {
        for (const OptionRow& row : rows)
            if (row.names.contains(name)) return row.valueName;
    }
    return kQtValueOptions.contains(name) ? QStringLiteral("значение") : QString();
}

// The name without its dashes and value: "--port=x" -> "port".
QString optionName(const QString& argument) {
    QString name = argument.startsWith(QLatin1String("--")) ? argument.mid(2) : argument.mid(1);
    // Without "=" indexOf gives -1, and left(-1) returns the whole name.
    return name.left(name.indexOf(QLatin1Char('=')));
}

// The option as the user typed it, without a value.
QString asTyped(const QString& name, const QStringList& arguments) {
    // The parser reports unknown names without dashes, so the arguments are searched again to
    // quote "-foo" or "--foo" just as it was entered. The program's name is skipped.
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-')) && optionName(argument) == name)
            return argument.left(argument.indexOf(QLatin1Char('=')));
    }
    return dashed(name);
}

QString noPortText(const QString& typed) {
    return QStringLiteral("после «%1» не указан путь к устройству").arg(typed);
}

// Expects a parser whose parse() has just failed. Unknown options are reported first, and only the
// first of them.
QString parseError(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("неизвестный параметр «%1»").arg(asTyped(unknown.first(), arguments));
    // The parser names the option in quotes: a value is missing after it, or it takes none.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    // This relies on the single quotes in Qt's own message. main parses before it installs a
    // translator, and a message without such quotes is passed on as it is.
    const QRegularExpressionMatch match = quoted.match(parser.errorText());
    if (!match.hasMatch()) return parser.errorText();
    const QString typed = match.captured(1);
    if (optionName(typed) == QLatin1String("port")) return noPortText(typed);
    const QString valueName = valueNameOf(optionName(typed));
    // A switch was given a value, as in "--help=1".
    if (valueName.isEmpty())
        return QStringLiteral("параметр «%1» не принимает значения").arg(typed);
    return QStringLiteral("после «%1» не указано: %2").arg(typed, valueName);
}

// A version from the oldest firmware to the newest this tool knows.
std::optional<uint16_t> parseFirmware(const QString& text) {
    const std::optional<uint16_t> word = parseFirmwareVersion(text);
    // "4.1" is 0x0401, the newest supported, and passes; "4.2" is a well-formed version but is
    // refused here.
    if (!word || *word < kOldestFirmware || *word > kNewestSupported) return std::nullopt;
    return word;
}

std::optional<int> parseTab(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // toInt alone would also accept a sign or surrounding spaces, as in "+1".
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int tab = text.toInt();
    if (tab < 0 || tab >= kTabCount) return std::nullopt;
    return tab;
}

void addOptions(QCommandLineParser& parser) {
    for (const QList<OptionRow>& rows : {userOptions(), developerRows()}) {
        for (const OptionRow& row : rows) {
            // "-serial" is taken out before parsing; as an option it could only be "--serial".
            if (row.names.contains(QStringLiteral("serial"))) continue;
            // The value name decides how the parser reads the option: empty makes it a switch,
            // anything else makes it take a value.
            parser.addOption(QCommandLineOption(row.names, row.description, row.valueName));
        }
    }
    // The name "value" is not shown anywhere, but it must not be empty. Otherwise "-platform
    // offscreen" would leave "offscreen" as a positional argument, to be opened as the settings
    // file.
    for (const QString& name : kQtValueOptions)
        parser.addOption(QCommandLineOption(name, {}, QStringLiteral("value")));
    for (const QString& name : kQtSwitches) parser.addOption(QCommandLineOption(name));
}

}  // namespace

QString usageText() {
    QString text = QStringLiteral(
        "Использование: zr58-config [-serial] [--port УСТРОЙСТВО] [ФАЙЛ.zrs]\n"
        "               zr58-config --help | --version\n"
        "\n"
        "Настройка таксометра ZR-58 через USB-кабель программирования. Без --port\n"
        "программа ищет кабель каждые 500 мс. ФАЙЛ.zrs открывается при запуске, как\n"
        "через меню «Файл».\n"
        "\n"
        "Параметры:\n");
    for (const OptionRow& row : userOptions()) text += optionLines(row);
    text += QStringLiteral("\nДля разработчиков:\n");
    for (const OptionRow& row : developerRows()) text += optionLines(row);
    text +=
        QStringLiteral("\nСтандартные параметры Qt (-platform, -style и другие) передаются Qt.\n");
    return text;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    // Must come before any check that can fail, since mistake() reads it, and must get the full
    // arguments, since the flag's position counts and is lost below.
    result.window.serialMode = serialModeRequested(arguments);
    // Returns a copy of the result with exit filled in. Options read before the mistake stay in
    // it, but main looks at exit first and goes no further.
    auto mistake = [&result](const QString& what) {
        const int status = result.window.serialMode ? kSerialFailureStatus : kUsageStatus;
        result.exit = CommandLineExit{
            status, kProgram + QStringLiteral(": ") + what + QStringLiteral("\n\n") + usageText()};
        return result;
    };

    // "-serial" anywhere after the first argument is ignored, as it always was.
    QStringList rest{arguments.value(0, kProgram)};
    // Starts at 1 because rest already holds the program's name, which the parser skips; kProgram
    // stands in when the list is empty.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!isSerialFlag(arguments[i])) rest << arguments[i];
    QCommandLineParser parser;
    // By default Qt reads "-platform" as a row of one-letter options. In this mode it is one name,
    // and "-port" works like "--port".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addOptions(parser);
    // parse() only reports failure, whereas process() would print its own message and end the
    // program itself.
    if (!parser.parse(rest)) return mistake(parseError(parser, rest));
    // One settings file to open, as a file association passes it.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return mistake(QStringLiteral("лишний аргумент «%1»").arg(positional[1]));
    if (!positional.isEmpty()) result.window.file = positional.first();

    // Checked after parsing and the count of files, so "--help --foo" is still a mistake. It comes
    // before the option values, so "--help --show-tab 9" prints the help.
    if (parser.isSet(QStringLiteral("help"))) {
        result.exit = CommandLineExit{0, usageText()};
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.exit = CommandLineExit{0, kProgram + QStringLiteral(" " ZR58_VERSION "\n")};
        return result;
    }
    if (parser.isSet(QStringLiteral("port"))) {
        // The parser takes the next argument as the value whatever it looks like: "--port --help"
        // gives the path "--help" and leaves help unset. "--port=" gives an empty path.
        const QString port = parser.value(QStringLiteral("port"));
        // A following option was taken for the path.
        if (port.isEmpty() || port.startsWith(QLatin1Char('-')))
            return mistake(noPortText(asTyped(QStringLiteral("port"), rest)));
        result.window.port = port;
    }
    if (parser.isSet(QStringLiteral("show-firmware"))) {
        const QString text = parser.value(QStringLiteral("show-firmware"));
        // An empty optional normally means the option was not given; inside this branch it can
        // only mean that the text was refused.
        result.developer.firmware = parseFirmware(text);
        if (!result.developer.firmware)
            return mistake(QStringLiteral("«%1» после «--show-firmware» — не версия прошивки "
                                          "от %2 до %3")
                               .arg(text, FirmwareVersionText(kOldestFirmware),
                                    FirmwareVersionText(kNewestSupported)));
    }
    if (parser.isSet(QStringLiteral("show-tab"))) {
        const QString text = parser.value(QStringLiteral("show-tab"));
        result.developer.tab = parseTab(text);
        if (!result.developer.tab)
            return mistake(QStringLiteral("«%1» после «--show-tab» — не номер вкладки от 0 до %2")
                               .arg(text)
                               .arg(kTabCount - 1));
    }
    result.developer.reportShown = parser.isSet(QStringLiteral("report-shown"));
    // With exit left empty, main goes on to create the window.
    return result;
}

}  // namespace zr58
