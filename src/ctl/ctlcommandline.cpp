/*
 * Turns the command line into a CtlArguments that the commands can rely on, or into a text and an
 * exit status that end the run. Commands() holds the operand counts and options of each command;
 * parseCtlArguments lets Qt split the line, checks it against that table, then converts the values
 * and applies the rules that join several options or depend on a subcommand. The first rule broken
 * ends the parsing through mistake(), so the order of the checks decides which message the user
 * sees. Defaults from the environment are filled in along the way, after the option that outranks
 * them has been looked at.
 */
#include "ctlcommandline.h"

#include <QCommandLineParser>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

#include "core/firmware.h"
#include "ctlstatus.h"
#include "storage/databaseaddress.h"
#include "storage/historystores.h"

namespace zr58::ctl {

namespace {

// The whole text of --help. Nothing ties it to Commands() or to the option list in
// parseCtlArguments, so a command, option or limit changed there has to be changed here by hand.
// That includes the exit codes at its end and the 2147483 seconds given for --timeout.
const QString kUsage = QStringLiteral(
    "Использование: zr58ctl КОМАНДА [ПАРАМЕТРЫ]\n"
    "\n"
    "Команды:\n"
    "  info                          прошивка, серийный номер и CRC (где они есть\n"
    "                                у прошивки) и порт таксометра\n"
    "  read [-o ФАЙЛ.zrs] [--json]   все настройки таксометра; -o сохраняет их в файл\n"
    "                                как прочитаны (-o - — в стандартный вывод)\n"
    "  show ФАЙЛ.zrs [--firmware X.Y] [--json]\n"
    "                                настройки из файла, без таксометра\n"
    "  convert ФАЙЛ.zrs --to X.Y -o ВЫХОД.zrs [--firmware X.Y] [--json]\n"
    "                                перенести настройки файла на прошивку X.Y по\n"
    "                                смыслу полей, без таксометра\n"
    "  diff ФАЙЛ.zrs [--firmware X.Y] отличия файла от таксометра по полям\n"
    "  write ФАЙЛ.zrs [--firmware X.Y] [--convert]\n"
    "                                записать файл в таксометр с проверкой чтением\n"
    "  set КЛЮЧ=ЗНАЧЕНИЕ...          изменить поля и записать с проверкой\n"
    "  reset-counters --yes          сбросить фискальные счетчики (отменить нельзя)\n"
    "  password                      сменить пароль таксометра (старый и новый пароль\n"
    "                                с терминала без эха или двумя строками со стандартного\n"
    "                                ввода)\n"
    "  batch ФАЙЛ.zrs --report ОТЧЕТ.csv [--count N] [--firmware X.Y] [--convert]\n"
    "        [--ports all | --port ПУТЬ...] [--protocols ПАПКА]\n"
    "                                производственная линия: записывать файл в таксометр\n"
    "                                за таксометром, отчет по строке на каждый; на\n"
    "                                нескольких кабелях сразу, каждый независимо\n"
    "  history [СЕРИЙНЫЙ_НОМЕР] [--json]\n"
    "  history --check ФАЙЛ.zrs [--since ДАТА] [--report ОТЧЕТ.csv] [--firmware X.Y]\n"
    "        [--json]\n"
    "                                история настроек: что таксометр хранил при каждом\n"
    "                                чтении и записи (без таксометра; no-serial —\n"
    "                                таксометры без серийного номера)\n"
    "                                --check: проверка парка — хранит ли каждый таксометр\n"
    "                                в последней записи настройки файла (совпадает,\n"
    "                                отличается — с полями, другое поколение прошивки);\n"
    "                                код 0 — все совпадают, 1 — нет\n"
    "  history init-db АДРЕС         создать схему базы данных истории и журнала\n"
    "                                (postgresql://...) или обновить ее до версии\n"
    "                                программы; код 3 — сервер недоступен или схема\n"
    "                                новее программы\n"
    "  history import ПАПКА --history-url АДРЕС\n"
    "                                перенести историю настроек и журнал\n"
    "                                обслуживания из папки в базу данных; прерванный\n"
    "                                перенос можно повторить: переносится только\n"
    "                                недостающее\n"
    "  restore ЗАПИСЬ [--force] [--convert]\n"
    "                                записать запись истории в таксометр с проверкой\n"
    "                                чтением; запись другого таксометра или no-serial —\n"
    "                                только с --force\n"
    "  ledger protocol ЗАПИСЬ_ЖУРНАЛА -o ФАЙЛ.pdf\n"
    "                                протокол работ (PDF, лист A4) по записи журнала\n"
    "                                обслуживания: номер записи, его первые 16 знаков\n"
    "                                или путь к ее файлу\n"
    "  ledger [СЕРИЙНЫЙ_НОМЕР] [--since ДАТА] [--json] [--csv ФАЙЛ]\n"
    "                                журнал обслуживания: записи о каждой работе с\n"
    "                                таксометром, новые первыми (время, операция, техник,\n"
    "                                причина, серийный номер, прошивка, проверка записи,\n"
    "                                число измененных полей, короткий id)\n"
    "  ledger verify [СЕРИЙНЫЙ_НОМЕР] [--json]\n"
    "                                проверка цепочек журнала: код 0 — журнал цел, 1 —\n"
    "                                запись изменена, удалена или переставлена (названа\n"
    "                                первая такая), 3 — журнал не читается\n"
    "  keys                          ключи полей для set и --json\n"
    "\n"
    "Параметры:\n"
    "  --port ПОРТ        порт таксометра: имя порта системы (ttyUSB0, COM5) или путь\n"
    "                     (/dev/pts/3, ./link); иначе поиск кабеля \"ZR-58 Interface\"\n"
    "  --ports all        batch: все кабели \"ZR-58 Interface\", и подключенные позже\n"
    "                     (--port можно повторить: названные порты)\n"
    "  --timeout СЕКУНДЫ  сколько ждать таксометр, от 0 до 2147483 (по умолчанию 30,\n"
    "                     batch — без ограничения; 0 — без ограничения)\n"
    "  --history-dir ПАПКА\n"
    "                     папка истории настроек (иначе ZR58_HISTORY_DIR или папка\n"
    "                     пользователя); одна папка на несколько стендов — общая\n"
    "  --history-url АДРЕС\n"
    "                     история и журнал на сервере PostgreSQL вместо папки\n"
    "                     (postgresql://bench@server:5432/zr58?sslmode=require;\n"
    "                     иначе ZR58_HISTORY_URL); пароль не пишут в адрес: он из\n"
    "                     PGPASSWORD или ~/.pgpass, иначе запрос на терминале без эха\n"
    "  --trace ФАЙЛ       записать все байты обмена со временем (коды пароля скрыты;\n"
    "                     batch — с именем кабеля в каждой строке)\n"
    "  --quiet, -q        не сообщать о ходе работы\n"
    "  --json             вывод в JSON (read, show, info, history, ledger)\n"
    "  -o, --output ФАЙЛ  read: сохранить настройки в файл, как окно программы\n"
    "  --firmware X.Y     прошивка, на которой сохранен файл (файл хранит только\n"
    "                     поколение; без параметра: прошивка таксометра, если файл\n"
    "                     его поколения, иначе прошивка по виду файла)\n"
    "  --to X.Y           convert: прошивка, на которую перенести настройки\n"
    "  --convert          write, batch, restore: файл другого поколения прошивок\n"
    "                     перенести по смыслу полей (отчет — до записи)\n"
    "  --report ФАЙЛ      batch: отчет CSV (дописывается); history --check: отчет CSV\n"
    "  --check ФАЙЛ       history: проверить парк по файлу настроек\n"
    "  --since ДАТА       history --check: только таксометры, прочитанные или\n"
    "                     записанные с этой даты (2026-12-01 или 2026-12-01T08:00 —\n"
    "                     местное время; 2026-12-01T08:00Z — UTC); ledger: только\n"
    "                     записи с этой даты\n"
    "  --csv ФАЙЛ         ledger: записи журнала в файл CSV\n"
    "  --count N          batch: закончить после N таксометров на всех кабелях\n"
    "  --protocols ПАПКА  batch: протокол работ (PDF) на каждый записанный таксометр\n"
    "  --yes              reset-counters: подтвердить сброс\n"
    "  --technician ИМЯ   техник, записывается в журнал обслуживания (иначе\n"
    "                     ZR58_TECHNICIAN)\n"
    "  --workshop НАЗВАНИЕ\n"
    "                     мастерская, для журнала (иначе ZR58_WORKSHOP)\n"
    "  --reason ТЕКСТ     write, set, batch, restore, password, reset-counters: причина\n"
    "                     работы для журнала (без нее — «не указана»; reset-counters\n"
    "                     без причины не выполняется)\n"
    "  --force            restore: записать запись истории другого таксометра\n"
    "  --help, -h         эта справка\n"
    "  --version          версия программы\n"
    "\n"
    "Пароль таксометра: из переменной окружения ZR58_PASSWORD, иначе запрос на терминале\n"
    "без эха (только когда стандартный ввод — терминал).\n"
    "\n"
    "История настроек: каждое чтение и каждая проверенная запись сохраняются в\n"
    "$XDG_DATA_HOME/zr58-config/history/СЕРИЙНЫЙ_НОМЕР/ (без счетчиков и пароля),\n"
    "или в папку --history-dir, или ZR58_HISTORY_DIR; с --history-url или\n"
    "ZR58_HISTORY_URL — на сервер (параметр важнее переменной, ZR58_HISTORY_URL важнее\n"
    "ZR58_HISTORY_DIR; пустая переменная — как не заданная).\n"
    "Журнал обслуживания: в той же папке, ПАПКА/СЕРИЙНЫЙ_НОМЕР/ledger/, по файлу на\n"
    "запись; записи таксометра связаны цепочкой хэшей SHA-256. Каждое чтение\n"
    "сравнивается с последней записью таксометра: измененные вне журнала настройки,\n"
    "уменьшившиеся счетчики и другая прошивка — по строке предупреждения на\n"
    "стандартный поток ошибок (read --json и info --json: ledger_findings) и запись\n"
    "журнала.\n"
    "ЗАПИСЬ — как ее показывает history (580123/20261214-160233-123_fw0401_read)\n"
    "или путь к ее файлу.\n"
    "\n"
    "Коды завершения:\n"
    "  0    выполнено (diff: различий нет)\n"
    "  1    diff: файл и таксометр различаются; history --check: хотя бы один\n"
    "       таксометр не хранит настройки файла; ledger verify: запись журнала\n"
    "       изменена, удалена или переставлена; history import: цепочка журнала\n"
    "       на сервере не цела\n"
    "  2    неверные аргументы: команда, параметр или ключ; reset-counters без --yes\n"
    "       или без --reason;\n"
    "       порт, который не является последовательным\n"
    "  3    неверный файл или значение: файл не открывается, поврежден, обрезан или для\n"
    "       другого поколения прошивок; значение пустое или вне пределов; новый пароль,\n"
    "       которого таксометр не хранит; файл, отчет или трассировка не записывается\n"
    "       или совпадает с файлом, который команда читает; нет такой записи или\n"
    "       таксометра в истории; запись истории другого таксометра без --force;\n"
    "       history --check не проверил ни одного таксометра; журнал обслуживания\n"
    "       не читается; база данных истории недоступна, отказывает или ее схема\n"
    "       новее программы; history import перенес не все\n"
    "  4    таксометр не найден за время ожидания (batch: ни одного); порт занят\n"
    "       другой программой\n"
    "  5    ошибка таксометра: чтения, записи или проверки; таксометр замолчал или\n"
    "       отключился; batch: хотя бы один таксометр не записан\n"
    "  6    пароль неверен или не задан\n"
    "  7    ответ таксометра искажен: повторные чтения не совпали (плохая линия или\n"
    "       кабель); ничего не записано\n"
    "  130  прервано Ctrl+C, SIGTERM или SIGHUP во время ожидания таксометра или\n"
    "       запроса пароля (batch: до первого)\n");

// What one command accepts. The operand counts leave out the command word itself but include a
// subcommand such as "verify", so "ledger verify 580123" has two operands.
struct CommandRule {
    int minOperands;
    int maxOperands;  // -1: any number
    // Long names without dashes, in addition to kCommonOptions. Short forms are translated to
    // these before the lookup, so "output" is listed and "o" is not.
    QStringList options;
};

// The table of commands, built on the first call and unchanged afterwards, so references and
// iterators into it stay valid. For example, write takes exactly one operand, set at least one
// with no upper limit, and keys none. For history and ledger the limit of two is only the widest
// case: a second operand belongs to certain subcommands, and parseCtlArguments narrows it down
// later.
const QHash<QString, CommandRule>& Commands() {
    static const QHash<QString, CommandRule> commands = {
        {QStringLiteral("info"), {0, 0, {QStringLiteral("json")}}},
        {QStringLiteral("read"), {0, 0, {QStringLiteral("json"), QStringLiteral("output")}}},
        {QStringLiteral("show"), {1, 1, {QStringLiteral("json"), QStringLiteral("firmware")}}},
        {QStringLiteral("convert"),
         {1,
          1,
          {QStringLiteral("to"), QStringLiteral("output"), QStringLiteral("json"),
           QStringLiteral("firmware")}}},
        {QStringLiteral("diff"), {1, 1, {QStringLiteral("firmware")}}},
        {QStringLiteral("write"),
         {1, 1, {QStringLiteral("convert"), QStringLiteral("firmware"), QStringLiteral("reason")}}},
        {QStringLiteral("set"), {1, -1, {QStringLiteral("reason")}}},
        {QStringLiteral("reset-counters"),
         {0, 0, {QStringLiteral("yes"), QStringLiteral("reason")}}},
        {QStringLiteral("password"), {0, 0, {QStringLiteral("reason")}}},
        {QStringLiteral("batch"),
         {1,
          1,
          {QStringLiteral("report"), QStringLiteral("count"), QStringLiteral("convert"),
           QStringLiteral("firmware"), QStringLiteral("ports"), QStringLiteral("protocols"),
           QStringLiteral("reason")}}},
        {QStringLiteral("history"),
         {0,
          2,
          {QStringLiteral("json"), QStringLiteral("check"), QStringLiteral("since"),
           QStringLiteral("report"), QStringLiteral("firmware")}}},
        {QStringLiteral("ledger"),
         {0,
          2,
          {QStringLiteral("json"), QStringLiteral("since"), QStringLiteral("csv"),
           QStringLiteral("output")}}},
        {QStringLiteral("restore"),
         {1, 1, {QStringLiteral("force"), QStringLiteral("convert"), QStringLiteral("reason")}}},
        {QStringLiteral("keys"), {0, 0, {}}},
    };
    return commands;
}

// Options every command takes.
const QStringList kCommonOptions = {QStringLiteral("port"),        QStringLiteral("timeout"),
                                    QStringLiteral("trace"),       QStringLiteral("quiet"),
                                    QStringLiteral("history-dir"), QStringLiteral("history-url"),
                                    QStringLiteral("technician"),  QStringLiteral("workshop")};

// "--json", "-o", "-json": what the parser takes as an option (single dashes name long
// options too); "-" and "-5" are values.
bool isOptionName(const QString& text, const QList<QCommandLineOption>& options) {
    // A lone "-" is too short to be an option and must pass as a value, because -o uses it for
    // standard output.
    if (!text.startsWith(QLatin1Char('-')) || text.size() < 2) return false;
    // One or two leading dashes are cut off, and so is all from the first "=" on: "--report=x.csv"
    // is looked up as "report". "-5" becomes "5", which no option is called, and so stays a value.
    const QString name = QString(text)
                             .remove(QRegularExpression(QStringLiteral("^--?")))
                             .section(QLatin1Char('='), 0, 0);
    return std::any_of(options.cbegin(), options.cend(), [&name](const QCommandLineOption& option) {
        return option.names().contains(name);
    });
}

// Why a URL given for the history cannot be used; never repeating it, which may carry a
// password.
QString urlRefusal(const QString& url) {
    // An empty result means that the URL can be used. An empty URL is refused here too, so a
    // caller that takes empty as "not set" has to test for that itself.
    if (!isDatabaseUrl(url)) return QStringLiteral("не адрес базы данных: ждется postgresql://...");
    return databaseUrlProblem(url);
}

// Commands that read or write the settings history or the ledger (every one that
// reaches a taximeter keeps what it read).
bool usesHistory(const QString& command) {
    // Written as a list of exceptions: a command added to the table counts as using the history
    // until it is named here. The result decides whether ZR58_HISTORY_URL is looked at, so a bad
    // value in it does not stop show, convert or keys.
    return command != QLatin1String("show") && command != QLatin1String("convert") &&
           command != QLatin1String("keys");
}

// history init-db URL and history import FOLDER: one operand each, a database to work
// on, and none of the listing's or the fleet check's options.
QString databaseActionRefusal(const CtlArguments& a, const QCommandLineParser& parser) {
    // The caller has made sure that the first operand is init-db or import; constFirst on an empty
    // list would be undefined. It must also have settled a.historyUrl before, because import takes
    // its database from there.
    const QString& action = a.operands.constFirst();
    // Two operands are the action word and its one argument. The table lets through one as well,
    // for "history 580123", so a missing argument is first noticed here.
    if (a.operands.size() != 2) {
        return action == kInitDb ? QStringLiteral("history init-db ждет адрес базы данных")
                                 : QStringLiteral("history import ждет папку истории");
    }
    // The table allows these for history as a whole. --since, --report and --firmware need no
    // place in this list: the caller refuses them without --check, and --check is refused here.
    for (const QString& option :
         {QStringLiteral("check"), QStringLiteral("json"), QStringLiteral("history-dir")}) {
        if (parser.isSet(option)) {
            return QStringLiteral("--%1 не относится к history %2").arg(option, action);
        }
    }
    // Two addresses would leave open which database gets the schema. ZR58_HISTORY_URL in the
    // environment is no conflict: init-db works on its operand and ignores it.
    if (action == kInitDb && parser.isSet(QStringLiteral("history-url"))) {
        return QStringLiteral("history init-db берет адрес аргументом, без --history-url");
    }
    const QString url = action == kInitDb ? a.operands.at(1) : a.historyUrl;
    // Only import can get here with an empty address, since blank operands were refused before.
    if (url.isEmpty()) {
        return QStringLiteral(
            "history import ждет --history-url АДРЕС (или ZR58_HISTORY_URL): "
            "базу данных, куда перенести историю");
    }
    if (!isDatabaseUrl(url)) {
        return QStringLiteral("«%1» не адрес базы данных: ждется postgresql://...").arg(url);
    }
    return {};
}

// Builds the result for a wrong command line: the arguments are left unset, the status is
// kBadArguments and the text ends with a pointer to the help. Nothing is printed here; the text
// carries its own line breaks for whoever prints it.
CtlParse mistake(const QString& text) {
    CtlParse parse;
    parse.exitStatus = kBadArguments;
    parse.text = QStringLiteral("zr58ctl: %1\nСправка: zr58ctl --help\n").arg(text);
    return parse;
}

}  // namespace

// The arguments must begin with the program's name, as Qt's parse() skips the first entry. The
// result holds either arguments and no exit status, or an exit status with the text to show.
CtlParse parseCtlArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // With this mode "-json" means the same as "--json". The price is that short options cannot be
    // joined: "-qo" is looked up as one option called "qo" and refused as unknown.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions are empty throughout, because the help shown is kUsage and not the one Qt
    // would build.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption yes(QStringLiteral("yes"), QString());
    const QCommandLineOption force(QStringLiteral("force"), QString());
    // The third argument is what makes an option take a value. Flags such as --json leave it out,
    // and the check of values below tells the two kinds apart by it.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("path"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("s"));
    const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("file"));
    // The short name comes first and the long one last. The messages that use names().constLast()
    // rely on this to print "--output" and not "--o".
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("file"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), QString(), QStringLiteral("x.y"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("x.y"));
    const QCommandLineOption convert(QStringLiteral("convert"), QString());
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("file"));
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("n"));
    const QCommandLineOption ports(QStringLiteral("ports"), QString(), QStringLiteral("all"));
    const QCommandLineOption check(QStringLiteral("check"), QString(), QStringLiteral("file"));
    const QCommandLineOption since(QStringLiteral("since"), QString(), QStringLiteral("date"));
    const QCommandLineOption historyDir(QStringLiteral("history-dir"), QString(),
                                        QStringLiteral("folder"));
    const QCommandLineOption historyUrl(QStringLiteral("history-url"), QString(),
                                        QStringLiteral("url"));
    const QCommandLineOption protocols(QStringLiteral("protocols"), QString(),
                                       QStringLiteral("folder"));
    const QCommandLineOption csv(QStringLiteral("csv"), QString(), QStringLiteral("file"));
    const QCommandLineOption technician(QStringLiteral("technician"), QString(),
                                        QStringLiteral("name"));
    const QCommandLineOption workshop(QStringLiteral("workshop"), QString(),
                                      QStringLiteral("name"));
    const QCommandLineOption reason(QStringLiteral("reason"), QString(), QStringLiteral("text"));
    // This list is both what Qt parses and what isOptionName looks through to spot an option
    // standing where a value belongs. A new option has to be added here for either to know it.
    const QList<QCommandLineOption> options = {
        help,   version,   quiet, json,    yes,        force,    port,  timeout,    trace,
        output, firmware,  to,    convert, report,     count,    ports, historyDir, historyUrl,
        check,  protocols, since, csv,     technician, workshop, reason};
    parser.addOptions(options);
    if (!parser.parse(arguments)) {
        // Only the first unknown option is named, even if there are several.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            return mistake(QStringLiteral("неизвестный параметр «%1»").arg(unknown.constFirst()));
        }
        // Qt names the option whose value is missing in quotes.
        static const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
        const QString option = quoted.match(parser.errorText()).captured(1);
        return mistake(QStringLiteral("у параметра %1 нет значения").arg(option));
    }
    // Help is answered before a command is asked for, so "zr58ctl --help" works alone, and
    // "zr58ctl read --help" does not check the rest of the line. A line that Qt could not parse
    // has already been refused, with or without --help.
    if (parser.isSet(help)) return {std::nullopt, kDone, kUsage};
    // "--check --history-dir H" gives --check no file: the option after it is no value,
    // and its own value no operand.
    for (const QCommandLineOption& option : options) {
        // No value name means a flag, which has no value to check.
        if (option.valueName().isEmpty()) continue;
        // values() lists each occurrence of a repeated option, so in "--port ttyUSB0 --port
        // --json" the second --port is caught as well.
        for (const QString& value : parser.values(option)) {
            if (isOptionName(value, options)) {
                return mistake(QStringLiteral("у параметра --%1 нет значения (за ним параметр %2)")
                                   .arg(option.names().constLast(), value));
            }
        }
    }
    // Placed after the check of values, so "--report --version" is a missing value and not a
    // question about the version.
    if (parser.isSet(version)) {
        return {std::nullopt, kDone,
                QStringLiteral("zr58ctl %1\n").arg(QStringLiteral(ZR58_VERSION))};
    }

    // Options may stand before or after the command: in "zr58ctl --quiet read" the first
    // positional argument is still "read". What follows it are the operands.
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return mistake(QStringLiteral("не указана команда"));
    CtlArguments a;
    a.command = positional.takeFirst();
    // The iterator is used to the end of the option check below; that holds because the table is a
    // static that does not change.
    const auto rule = Commands().constFind(a.command);
    if (rule == Commands().cend()) {
        return mistake(QStringLiteral("неизвестная команда «%1»").arg(a.command));
    }
    a.operands = positional;
    if (a.operands.size() < rule->minOperands) {
        return mistake(QStringLiteral("команде %1 не хватает аргументов").arg(a.command));
    }
    // A negative maximum means no limit and skips the test. Otherwise the index of the first
    // surplus operand equals the maximum: with a maximum of 1 and the operands "a.zrs b.zrs",
    // at(1) names "b.zrs".
    if (rule->maxOperands >= 0 && a.operands.size() > rule->maxOperands) {
        return mistake(
            QStringLiteral("лишний аргумент «%1»").arg(a.operands.at(rule->maxOperands)));
    }
    // Catches an empty operand, as a script gives when it quotes a variable that is not set. Later
    // code can take it that each operand has some text in it.
    for (const QString& operand : std::as_const(a.operands)) {
        if (operand.trimmed().isEmpty()) {
            return mistake(QStringLiteral("пустой аргумент команды %1").arg(a.command));
        }
    }
    // optionNames() gives the names as they were typed, so "-o" arrives as "o" and has to be
    // translated before the lookup. The short form of help needs no entry: help and version have
    // both returned by now, which is also why neither is among the common options.
    for (const QString& name : parser.optionNames()) {
        const QString longName = name == QLatin1String("o")   ? QStringLiteral("output")
                                 : name == QLatin1String("q") ? QStringLiteral("quiet")
                                                              : name;
        if (!kCommonOptions.contains(longName) && !rule->options.contains(longName)) {
            return mistake(
                QStringLiteral("параметр --%1 не относится к команде %2").arg(longName, a.command));
        }
    }

    // The first port is kept in a.port as well as in the list, so a command for one taximeter
    // reads one field. Repeating the option is left to batch, which works on several cables.
    if (parser.isSet(port)) {
        a.ports = parser.values(port);
        a.port = a.ports.constFirst();
        if (a.ports.size() > 1 && a.command != QLatin1String("batch")) {
            return mistake(QStringLiteral("--port несколько раз: так можно только в batch"));
        }
    }
    // The option takes a value although only "all" is accepted. Named ports go through --port, and
    // the two ways of choosing exclude each other.
    if (parser.isSet(ports)) {
        if (parser.value(ports) != QLatin1String("all")) {
            return mistake(QStringLiteral("--ports ждет all, а не «%1» (названные порты — "
                                          "--port ПУТЬ, можно несколько раз)")
                               .arg(parser.value(ports)));
        }
        if (parser.isSet(port)) return mistake(QStringLiteral("--ports all или --port, не оба"));
        a.allPorts = true;
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        // toInt clears ok for text, fractions and numbers too large for an int. The help's limit
        // of 2147483 seconds is 2147483000 milliseconds, just under the int maximum of 2147483647;
        // one second more would pass it.
        const int seconds = parser.value(timeout).toInt(&ok);
        // The wait is kept in milliseconds by a timer that holds an int.
        if (!ok || seconds < 0 || seconds > kMaxTimeoutSeconds) {
            return mistake(QStringLiteral("--timeout ждет число секунд от 0 до %1, а не «%2»")
                               .arg(kMaxTimeoutSeconds)
                               .arg(parser.value(timeout)));
        }
        a.timeoutSeconds = seconds;
    }
    if (parser.isSet(firmware)) {
        // A text that is no version gives no value, and that is refused. Unlike --to, no upper
        // bound is applied here, so a file's version may be newer than kNewestSupported as far as
        // this check goes.
        a.firmware = parseFirmwareVersion(parser.value(firmware));
        if (!a.firmware) {
            return mistake(QStringLiteral("--firmware ждет прошивку вида 4.1, а не «%1»")
                               .arg(parser.value(firmware)));
        }
    }
    if (parser.isSet(to)) {
        a.to = parseFirmwareVersion(parser.value(to));
        // A layout newer than the program knows is not one to write a file in.
        if (!a.to || *a.to > kNewestSupported) {
            return mistake(QStringLiteral("--to ждет прошивку от 1.1 до %1, а не «%2»")
                               .arg(FirmwareVersionText(kNewestSupported), parser.value(to)));
        }
    }
    if (parser.isSet(count)) {
        bool ok = false;
        const int n = parser.value(count).toInt(&ok);
        // Zero is refused rather than taken as "no limit"; a batch without a limit is had by
        // leaving --count out.
        if (!ok || n < 1) {
            return mistake(QStringLiteral("--count ждет число больше нуля, а не «%1»")
                               .arg(parser.value(count)));
        }
        a.count = n;
    }
    // value() gives an empty string for an option that was not given, so an empty name means "not
    // given" from here on. An option given with an empty value looks the same, and the loop at the
    // end of the function tells them apart.
    a.traceFile = parser.value(trace);
    a.outputFile = parser.value(output);
    a.reportFile = parser.value(report);
    a.historyDir = parser.value(historyDir);
    // Folder and server exclude each other only when both stand on the command line. A clash with
    // the environment is settled by precedence below.
    if (parser.isSet(historyDir) && parser.isSet(historyUrl)) {
        return mistake(QStringLiteral("--history-dir или --history-url, не оба"));
    }
    // The option wins over the variable, and a folder named on the command line over a
    // URL in the environment.
    if (parser.isSet(historyUrl)) {
        // Trimming turns a value of spaces into an empty one, and the test after it must refuse
        // that here: the loop at the end looks at the untrimmed value and would let spaces
        // through.
        a.historyUrl = parser.value(historyUrl).trimmed();
        if (a.historyUrl.isEmpty()) {
            return mistake(QStringLiteral("у параметра --history-url пустое значение"));
        }
        if (const QString problem = urlRefusal(a.historyUrl); !problem.isEmpty()) {
            return mistake(QStringLiteral("--history-url: %1").arg(problem));
        }
    } else if (!parser.isSet(historyDir) && usesHistory(a.command)) {
        // The variable is read only when neither option was given and the command touches the
        // history. --history-dir therefore wins over it without the variable even being checked.
        a.historyUrl = qEnvironmentVariable("ZR58_HISTORY_URL").trimmed();
        // urlRefusal also refuses an empty address, so the condition tests for emptiness
        // separately: a variable that is unset, empty or all spaces counts as not given and is no
        // mistake.
        if (const QString problem = urlRefusal(a.historyUrl);
            !a.historyUrl.isEmpty() && !problem.isEmpty()) {
            return mistake(QStringLiteral("ZR58_HISTORY_URL: %1").arg(problem));
        }
    }
    a.checkFile = parser.value(check);
    a.protocolsDir = parser.value(protocols);
    if (a.command == QLatin1String("history")) {
        // value(0) gives an empty string when there are no operands, so plain "history" is neither
        // of the two actions and goes on as a listing.
        const QString action = a.operands.value(0);
        if (action == kInitDb || action == kImport) {
            // Has to come after the history address is settled above, since import is checked
            // against a.historyUrl, whether it came from the option or the variable.
            if (const QString refusal = databaseActionRefusal(a, parser); !refusal.isEmpty()) {
                return mistake(refusal);
            }
        } else if (a.operands.size() > 1) {
            // A listing takes one serial number at most: "history 580123 580124" passes the
            // table's limit of two and is stopped here.
            return mistake(QStringLiteral("лишний аргумент «%1»").arg(a.operands.at(1)));
        }
        // The check goes over all the taximeters, so a serial number beside it would suggest a
        // narrowing that does not happen.
        if (!a.checkFile.isEmpty() && !a.operands.isEmpty()) {
            return mistake(QStringLiteral("history --check проверяет все таксометры: "
                                          "лишний аргумент «%1»")
                               .arg(a.operands.constFirst()));
        }
        // The table accepts these for history as a whole, but they only shape the fleet check.
        // Refusing them tells the user that, for instance, --since would not have filtered a plain
        // listing.
        for (const QCommandLineOption* option : {&since, &report, &firmware}) {
            if (parser.isSet(*option) && !parser.isSet(check)) {
                return mistake(QStringLiteral("--%1 только вместе с history --check")
                                   .arg(option->names().constFirst()));
            }
        }
    }
    a.csvFile = parser.value(csv);
    if (a.command == QLatin1String("ledger")) {
        // The first operand is either one of these words or a serial number, so a second operand
        // is right only after one of them: "ledger verify 580123" passes and "ledger 580123
        // 580124" does not.
        const bool verify = a.operands.value(0) == QLatin1String("verify");
        const bool protocol = a.operands.value(0) == QLatin1String("protocol");
        if (!verify && !protocol && a.operands.size() > 1) {
            return mistake(QStringLiteral("лишний аргумент «%1»").arg(a.operands.at(1)));
        }
        // A chain is checked from record to record, so neither a starting date nor a CSV of
        // records applies to verify.
        for (const QCommandLineOption* option : {&since, &csv}) {
            if (verify && parser.isSet(*option)) {
                return mistake(QStringLiteral("--%1 не относится к ledger verify")
                                   .arg(option->names().constFirst()));
            }
        }
    }
    if (parser.isSet(since)) {
        // A day begins at local midnight; a time may be given too.
        const QString text = parser.value(since);
        // The full form with a time is tried first, and a plain day is the second try. Text that
        // fits neither is refused with both forms shown.
        QDateTime when = QDateTime::fromString(text, Qt::ISODate);
        if (!when.isValid()) {
            const QDate day = QDate::fromString(text, Qt::ISODate);
            if (day.isValid()) when = day.startOfDay();
        }
        if (!when.isValid()) {
            return mistake(
                QStringLiteral("--since ждет дату вида 2026-12-01 или 2026-12-01T08:00, а не «%1»")
                    .arg(text));
        }
        // Kept in UTC: in a zone three hours ahead, 2026-12-01T08:00 becomes 05:00 UTC, and a
        // plain 2026-12-01 becomes 21:00 UTC of the day before. A time that ends in Z keeps its
        // value.
        a.since = when.toUTC();
    }
    // An option that was given wins even when it is blank: --technician "" leaves the name empty
    // and does not fall back to ZR58_TECHNICIAN. The workshop follows the same rule.
    a.technician = parser.isSet(technician) ? parser.value(technician).trimmed()
                                            : qEnvironmentVariable("ZR58_TECHNICIAN").trimmed();
    a.workshop = parser.isSet(workshop) ? parser.value(workshop).trimmed()
                                        : qEnvironmentVariable("ZR58_WORKSHOP").trimmed();
    // The reason has no environment variable. It stays unset when the option is absent, so that
    // the session can tell "none given" from a text; a blank one is refused, as it would blur the
    // two.
    if (parser.isSet(reason)) a.reason = parser.value(reason).trimmed();
    if (a.reason && a.reason->isEmpty()) {
        return mistake(QStringLiteral("у параметра --reason пустое значение"));
    }
    // The one command that cannot go on without a reason. For the others a missing reason is
    // allowed and is handled when the work is recorded.
    if (a.command == QLatin1String("reset-counters") && !a.reason) {
        return mistake(QStringLiteral(
            "reset-counters ждет --reason ТЕКСТ: причина сброса записывается в журнал "
            "обслуживания"));
    }
    a.json = parser.isSet(json);
    a.quiet = parser.isSet(quiet);
    // Only copied: whether reset-counters has its confirmation is not decided in this function.
    a.yes = parser.isSet(yes);
    a.force = parser.isSet(force);
    a.convert = parser.isSet(convert);
    // Both are options to Qt and to the table, so the rule that convert cannot do without them is
    // kept here. The same goes for the report of batch below.
    if (a.command == QLatin1String("convert") && (!a.to || a.outputFile.isEmpty())) {
        return mistake(QStringLiteral("convert ждет --to X.Y и -o ВЫХОД.zrs"));
    }
    // "-" stands for standard output, where the JSON goes too, and the two mixed could be read as
    // neither.
    if (a.command == QLatin1String("convert") && a.json && a.outputFile == QLatin1String("-")) {
        return mistake(
            QStringLiteral("convert --json -o -: и JSON, и файл попали бы в "
                           "стандартный вывод; укажите файл для -o"));
    }
    if (a.command == QLatin1String("batch") && a.reportFile.isEmpty()) {
        return mistake(QStringLiteral("batch ждет --report ОТЧЕТ.csv"));
    }
    // Exactly the word and one record, plus a file for the PDF. The limit in the table is only an
    // upper one, so "ledger protocol" without a record gets this far.
    if (a.command == QLatin1String("ledger") && a.operands.value(0) == QLatin1String("protocol") &&
        (a.operands.size() != 2 || a.outputFile.isEmpty())) {
        return mistake(QStringLiteral("ledger protocol ждет запись журнала и -o ФАЙЛ.pdf"));
    }
    // The table allows --output for ledger because of protocol alone; a listing is written to a
    // file with --csv instead.
    if (a.command == QLatin1String("ledger") && a.operands.value(0) != QLatin1String("protocol") &&
        parser.isSet(output)) {
        return mistake(QStringLiteral("-o только вместе с ledger protocol"));
    }
    // Now that empty means "not given" everywhere above, this catches the options given with an
    // empty value, such as --trace "", which would otherwise be ignored without a word. contains()
    // also finds one empty value among several, as in a repeated --port. Options whose values are
    // parsed, such as --count, need no entry: an empty text has already failed there.
    for (const QCommandLineOption* option :
         {&port, &trace, &output, &report, &historyDir, &historyUrl, &check, &protocols, &csv}) {
        if (parser.isSet(*option) && parser.values(*option).contains(QString())) {
            return mistake(QStringLiteral("у параметра --%1 пустое значение")
                               .arg(option->names().constLast()));
        }
    }
    // The only return with arguments in it; no exit status tells the caller to go on and run the
    // command.
    return {a, std::nullopt, {}};
}

}  // namespace zr58::ctl
