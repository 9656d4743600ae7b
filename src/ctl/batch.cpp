#include "batch.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "commands.h"
#include "consolesession.h"
#include "core/firmware.h"
#include "ctlstatus.h"
#include "form/settingslisting.h"
#include "historyaccess.h"
#include "ledgerprotocol.h"
#include "link/cablefinder.h"
#include "link/terminationsignals.h"
#include "operations/deviceoperations.h"
#include "settingsfiles.h"
#include "storage/settingsfileio.h"
#include "tracefile.h"

namespace zr58::ctl {

namespace {

// As often as the window's cable timer.
constexpr int kCableSearchMs = 500;

const QString kWritten = QStringLiteral("written");
const QString kFailed = QStringLiteral("failed");
const QString kRefused = QStringLiteral("refused");
const QString kSkipped = QStringLiteral("skipped");

QString oneLine(const QStringList& messages) {
    QStringList lines;
    for (const QString& message : messages) {
        for (const QString& line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines << line.trimmed();
        }
    }
    return lines.join(QStringLiteral("; "));
}

// Checks the file once before any taximeter: against the firmware named for it, else the
// one its kind stands for.
QString fileProblem(const FileVerdict& file, const CtlArguments& arguments) {
    if (file.status != kDone) return file.message;
    if (arguments.firmware) {
        QString foreign =
            foreignFirmware(arguments.operands.constFirst(), file, *arguments.firmware);
        if (!foreign.isEmpty()) return foreign;
    }
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = arguments.firmware.value_or(0);
    QStringList messages = loadIntoEditor(file, editor);
    if (messages.isEmpty() && !editor.BuildSettingsBlock()) messages = editor.takeMessages();
    return oneLine(messages);
}

struct CableTally {
    int written = 0;
    int unwritten = 0;
    int skipped = 0;
    int status = kDone;  // a refused password or a report that cannot be written
    int ending = kDone;  // why the cable stopped before --count: Ctrl+C or no taximeter
};

struct Outcome {
    QString result;
    QString reason;
};

// Writes the file into the taximeter the session has just read; one of another generation
// only with --convert, carried field by field (its report printed before the write).
Outcome writeTaximeter(ConsoleSession& session, const QString& path, const FileVerdict& file,
                       const CtlArguments& arguments, const Console& console) {
    SettingsEditor& editor = session.editor();
    const QString mismatch = generationMismatch(path, file.kind, editor.state().FwVersion);
    if (!mismatch.isEmpty() && !arguments.convert) return {kRefused, mismatch};
    if (const QString unnamed =
            unnamedLayoutProblem(file, arguments.firmware, editor.state().FwVersion);
        !unnamed.isEmpty()) {
        return {kRefused, unnamed};
    }
    const uint16_t fileFw = fileFirmwareFor(file, arguments.firmware, editor.state().FwVersion);
    QStringList carried;
    const QStringList problems = moveFileInto(file, fileFw, editor, &carried);
    for (const QString& line : std::as_const(carried)) console.out(line);
    if (!problems.isEmpty()) return {kRefused, oneLine(problems)};
    if (!editor.BuildSettingsBlock()) return {kRefused, oneLine(editor.takeMessages())};
    editor.takeMarks();
    const WriteReport report = session.save();
    switch (report.outcome) {
        case WriteOutcome::Verified:
            return {kWritten, QString()};
        case WriteOutcome::Failed:
            return {kFailed, QStringLiteral("Ошибка записи: записанное не подтвердилось чтением")};
        case WriteOutcome::Garbled:
        case WriteOutcome::OtherTaximeter:
            return {kFailed, report.message.line};
        case WriteOutcome::NotReady:
            break;
    }
    return {kFailed, QStringLiteral("Таксометр отключился")};
}

}  // namespace

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool BatchReport::open(const QString& path, QString* error) {
    if (!m_file.open(path, OutputFile::Mode::Append)) {
        *error = m_file.problem();
        return false;
    }
    // A line torn by a crash or a full disk during an earlier run is no line.
    m_file.dropTornLine();
    if (m_file.size() > 0) return true;
    const bool written = m_file.write("time,port,serial,firmware,result,reason\n");
    if (!written) *error = m_file.problem();
    return written;
}

bool BatchReport::append(const Line& line, QString* error) {
    const QString time = QDateTime::currentDateTime()
                             .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                             .toString(Qt::ISODate);
    const QStringList fields = {time,          line.port,   line.serial,
                                line.firmware, line.result, line.reason};
    QStringList quoted;
    for (const QString& field : fields) quoted << csvField(field);
    if (!m_file.appendWhole(quoted.join(QLatin1Char(',')).toUtf8() + '\n', error)) return false;
    m_file.syncAppended();  // a line on the report is a taximeter done, power cut or not
    return true;
}

namespace {

// What the cables of one line share: the file, the report, the serial numbers each cable
// wrote last and --count. Cables run on threads of their own; everything here is taken
// under its lock or is atomic.
class ProductionLine {
public:
    ProductionLine(const CtlArguments& arguments, const FileVerdict& file, BatchReport& report)
        : m_arguments(arguments), m_file(file), m_report(report) {}

    const CtlArguments& arguments() const { return m_arguments; }
    const FileVerdict& file() const { return m_file; }

    bool append(const BatchReport::Line& line, QString* error) {
        const QMutexLocker lock(&m_reportLock);
        return m_report.append(line, error);
    }
    // True once per line: the first cable to see the file changed tells of it.
    bool firstToSeeChange() { return !m_changeTold.exchange(true); }
    // A taximeter another cable (or this one) has just written.
    bool writtenLastOnACable(const QString& serial) const {
        const QMutexLocker lock(&m_serialLock);
        for (const QString& last : m_lastWritten) {
            if (last == serial) return true;
        }
        return false;
    }
    void wrote(const QString& cable, const QString& serial) {
        const QMutexLocker lock(&m_serialLock);
        m_lastWritten.insert(cable, serial);
    }
    // A place among --count for a taximeter that is about to be reported; false when
    // the line is full. The last place ends the line: countReached() then holds.
    bool claim() {
        if (!m_arguments.count) return true;
        return m_claimed.fetch_add(1) < *m_arguments.count;
    }
    bool countReached() const {
        return m_arguments.count && m_claimed.load() >= *m_arguments.count;
    }

private:
    const CtlArguments& m_arguments;
    const FileVerdict& m_file;
    BatchReport& m_report;
    QMutex m_reportLock;
    mutable QMutex m_serialLock;
    QHash<QString, QString> m_lastWritten;  // cable -> serial
    std::atomic<bool> m_changeTold = false;
    std::atomic<int> m_claimed = 0;
};

// Appends the taximeter's line; a disk that refuses it (full) is tried again a few
// times, each refusal told. False when the line never went in.
bool appendReported(ProductionLine& line, const BatchReport::Line& report, const Console& console) {
    constexpr int kTries = 5;
    constexpr int kPauseMs = 1000;
    const QString& path = line.arguments().reportFile;
    for (int attempt = 1;; ++attempt) {
        QString error;
        if (line.append(report, &error)) return true;
        if (attempt == kTries) {
            console.error(QStringLiteral("Не удалось дописать отчет %1: %2")
                              .arg(QDir::toNativeSeparators(path), error));
            return false;
        }
        console.error(QStringLiteral("Не удалось дописать отчет %1: %2; повтор через %3 с")
                          .arg(QDir::toNativeSeparators(path), error)
                          .arg(kPauseMs / 1000));
        QEventLoop pause;
        QTimer resume;
        resume.setSingleShot(true);
        QObject::connect(&resume, &QTimer::timeout, &pause, &QEventLoop::quit);
        resume.start(kPauseMs);
        pause.exec();
    }
}

// The taximeters of one cable, one after another.
CableTally serveCable(ConsoleSession& session, ProductionLine& line, const QString& cable,
                      const Console& console, const std::function<void()>& countReached) {
    const CtlArguments& arguments = line.arguments();
    const QString& path = arguments.operands.constFirst();
    CableTally tally;
    // A taximeter whose read fails logs in again and again while it stays plugged in: the
    // same failure of the same taximeter in a row is reported once.
    QString lastReadFailure;
    console.progress(QStringLiteral("Подключите таксометр"));
    while (!session.interrupted()) {
        const int arrival = session.waitAndRead(timeoutMs(arguments));
        if (arrival == kInterrupted || arrival == kNotFound) {
            if (arrival == kNotFound) console.error(session.message());
            tally.ending = arrival;
            break;
        }
        const SettingsEditor& editor = session.editor();
        // A taximeter that was not read has told no firmware.
        // Several cables are told apart by their names, the same as on their lines.
        BatchReport::Line report{
            cable.isEmpty() ? session.portName() : cable,
            session.serialText(),
            arrival == kDone ? FirmwareVersionText(editor.state().FwVersion) : QString(),
            {},
            {}};
        if (arrival != kPasswordRefused && arrival != kDone && !session.failedReadKey().isEmpty() &&
            session.failedReadKey() == lastReadFailure) {
            continue;
        }
        const bool skip =
            arrival == kDone && !report.serial.isEmpty() && line.writtenLastOnACable(report.serial);
        if (!skip && !line.claim()) break;  // the other cables have done --count
        if (line.countReached()) countReached();
        if (arrival == kPasswordRefused) {
            // Every taximeter of the line would meet the same password.
            report.result = kFailed;
            report.reason = session.message();
            appendReported(line, report, console);
            console.error(session.message());
            tally.status = kPasswordRefused;
            ++tally.unwritten;
            break;
        }
        lastReadFailure = session.failedReadKey();
        Outcome outcome;
        QDateTime writeStarted;
        if (arrival != kDone) {
            outcome = {kFailed, session.message()};
        } else if (skip) {
            outcome = {kSkipped, QStringLiteral("тот же серийный номер, что у предыдущего")};
        } else {
            if (inspectSettingsFile(path).bytes != line.file().bytes && line.firstToSeeChange()) {
                console.error(QStringLiteral("Файл %1 изменился после начала работы: "
                                             "записываются настройки, проверенные в начале")
                                  .arg(QDir::toNativeSeparators(path)));
            }
            console.progress(QStringLiteral("Запись с проверкой чтением..."));
            writeStarted = QDateTime::currentDateTimeUtc();
            outcome = writeTaximeter(session, path, line.file(), arguments, console);
        }
        report.result = outcome.result;
        report.reason = outcome.reason;
        // What the taximeter holds counts whether or not its line could be kept.
        const bool reported = appendReported(line, report, console);
        const QString who = report.serial.isEmpty()
                                ? QStringLiteral("Таксометр")
                                : QStringLiteral("Таксометр %1").arg(report.serial);
        if (outcome.result == kWritten) {
            ++tally.written;
            line.wrote(cable, report.serial);
            console.out(QStringLiteral("%1: записан").arg(who));
            if (!arguments.protocolsDir.isEmpty()) {
                writeBatchProtocol(session.ledger(), report.serial, writeStarted, arguments,
                                   console);
            }
        } else if (outcome.result == kSkipped) {
            ++tally.skipped;
            console.out(QStringLiteral("%1: уже записан, пропущен").arg(who));
        } else {
            ++tally.unwritten;
            console.out(QStringLiteral("%1: не записан: %2").arg(who, outcome.reason));
        }
        if (!reported) {
            tally.status = kBadInput;
            break;
        }
        if (line.countReached() || session.interrupted()) break;
        const bool done = outcome.result == kWritten || outcome.result == kSkipped;
        console.progress(done ? QStringLiteral("Можно подключать следующий таксометр")
                              : QStringLiteral("Подключите этот таксометр еще раз или следующий"));
        if (arrival == kDone && !session.waitForDeparture()) break;
    }
    return tally;
}

QString tallyText(const CableTally& tally) {
    return QStringLiteral("записано %1, не записано %2, пропущено %3")
        .arg(tally.written)
        .arg(tally.unwritten)
        .arg(tally.skipped);
}

// One cable's thread: its own session (link, timers, history) made and ended there.
// stop() is called on the line's thread and reaches the session on the cable's own.
class CableRun : public QObject {
public:
    CableRun(ProductionLine& line, const QString& port, const QString& name, const Console& console,
             std::function<void()> countReached)
        : m_line(line),
          m_port(port),
          m_name(name),
          m_console(console),
          m_countReached(std::move(countReached)) {
        m_thread.reset(QThread::create([this] { run(); }));
        moveToThread(m_thread.get());
    }
    ~CableRun() override { m_thread->wait(); }

    void start() { m_thread->start(); }
    QThread* thread() { return m_thread.get(); }
    void stop() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_session) m_session->interrupt();
            },
            Qt::QueuedConnection);
    }
    const QString& name() const { return m_name; }
    const CableTally& tally() const { return m_tally; }  // once the thread has finished

private:
    void run() {
        CtlArguments arguments = m_line.arguments();
        arguments.port = m_port.isEmpty() ? std::nullopt : std::optional<QString>(m_port);
        ConsoleSession session(arguments, m_console);
        // The trace names the cable of each byte: as the console does, else by its port.
        TraceFile::setCable(m_name);
        if (m_name.isEmpty()) {
            connect(&session, &ConsoleSession::portOpened, &session,
                    [&session] { TraceFile::setCable(session.portName()); });
        }
        m_session = &session;
        m_tally = serveCable(session, m_line, m_name, m_console, m_countReached);
        m_session = nullptr;
    }

    ProductionLine& m_line;
    QString m_port;
    QString m_name;
    Console m_console;
    std::function<void()> m_countReached;
    std::unique_ptr<QThread> m_thread;
    ConsoleSession* m_session = nullptr;  // touched on the cable's thread only
    CableTally m_tally;
};

QString cableName(const QString& port, const QStringList& ports) {
    const QString name = QFileInfo(port).fileName();
    int same = 0;
    for (const QString& other : ports) {
        if (QFileInfo(other).fileName() == name) ++same;
    }
    return same > 1 || name.isEmpty() ? port : name;
}

}  // namespace

QStringList CableRoster::newCables(const QStringList& found) {
    QStringList added;
    for (const QString& port : found) {
        if (m_served.contains(port)) continue;
        m_served << port;
        added << port;
    }
    return added;
}

int runBatch(const CtlArguments& arguments, const Console& console) {
    const QString& path = arguments.operands.constFirst();
    // The file is read and checked once; every taximeter gets exactly these bytes.
    const FileVerdict file = checkSettingsFileForUse(path);
    if (const QString problem = fileProblem(file, arguments); !problem.isEmpty()) {
        console.error(problem);
        console.error(QStringLiteral("Файл не подходит для записи, работа не начата"));
        return kBadInput;
    }
    // The history's place is checked, and a database's password asked, once for the line.
    int storesStatus = kDone;
    if (!openRunStores(arguments, console, &storesStatus)) {
        console.error(QStringLiteral("Работа не начата"));
        return storesStatus;
    }
    if (!arguments.protocolsDir.isEmpty() && !QDir().mkpath(arguments.protocolsDir)) {
        console.error(QStringLiteral("Не удалось создать папку протоколов %1, работа не начата")
                          .arg(QDir::toNativeSeparators(arguments.protocolsDir)));
        return kBadInput;
    }
    BatchReport report;
    QString error;
    if (!report.open(arguments.reportFile, &error)) {
        console.error(
            QStringLiteral("Не удалось открыть отчет %1: %2").arg(arguments.reportFile, error));
        return kBadInput;
    }

    ProductionLine line(arguments, file, report);
    // One cable speaks as today; several name themselves on every line.
    const bool several = arguments.allPorts || arguments.ports.size() > 1;
    std::vector<std::unique_ptr<CableRun>> cables;
    QEventLoop loop;
    QObject context;
    bool stopping = false;
    bool userStopped = false;
    const auto stopAll = [&] {
        stopping = true;
        for (const auto& cable : cables) cable->stop();
    };
    const auto allFinished = [&] {
        return std::all_of(cables.begin(), cables.end(),
                           [](const auto& cable) { return cable->thread()->isFinished(); });
    };
    const auto maybeEnd = [&] {
        // --ports all serves cables plugged in later: it ends when told, or when every
        // cable ended by itself (a --timeout), not while none has come yet.
        if (!allFinished()) return;
        if (!arguments.allPorts || stopping || (!cables.empty() && arguments.timeoutSeconds))
            loop.quit();
    };
    const auto startCable = [&](const QString& port, const QString& name) {
        auto cable = std::make_unique<CableRun>(
            line, port, several ? name : QString(), several ? console.forCable(name) : console,
            [&context, &stopAll] {
                QMetaObject::invokeMethod(&context, stopAll, Qt::QueuedConnection);
            });
        QObject::connect(cable->thread(), &QThread::finished, &context, maybeEnd,
                         Qt::QueuedConnection);
        cable->start();
        cables.push_back(std::move(cable));
    };

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &context, [&] {
        userStopped = true;
        stopAll();
        maybeEnd();
    });
    termination.install();

    QTimer search;
    QElapsedTimer searching;
    CableRoster roster;
    if (arguments.allPorts) {
        console.progress(QStringLiteral("Поиск кабелей \"%1\"...").arg(kCableDescription));
        auto d2xx = std::make_shared<D2xxLibrary>();
        const auto look = [&, d2xx] {
            if (stopping) return;
            const QStringList found =
                usbSerialDevicePresent() ? findAllCablePorts(d2xx.get()) : QStringList();
            for (const QString& port : roster.newCables(found)) {
                startCable(port, QFileInfo(port).fileName());
            }
            if (cables.empty() && arguments.timeoutSeconds && *arguments.timeoutSeconds > 0 &&
                searching.elapsed() >= *arguments.timeoutSeconds * 1000LL) {
                console.error(
                    QStringLiteral("Кабель не найден за %1 с").arg(*arguments.timeoutSeconds));
                stopping = true;
                loop.quit();
            }
        };
        QObject::connect(&search, &QTimer::timeout, &context, look);
        search.start(kCableSearchMs);
        searching.start();
        QTimer::singleShot(0, &context, look);
    } else {
        const QStringList ports =
            arguments.ports.isEmpty() ? QStringList{QString()} : arguments.ports;
        for (const QString& port : ports) startCable(port, cableName(port, ports));
    }
    loop.exec();
    search.stop();
    stopAll();
    for (const auto& cable : cables) cable->thread()->wait();

    CableTally total;
    int status = kDone;
    int ending = cables.empty() ? kNotFound : kDone;
    for (const auto& cable : cables) {
        const CableTally& tally = cable->tally();
        if (several) console.out(QStringLiteral("%1: %2").arg(cable->name(), tallyText(tally)));
        total.written += tally.written;
        total.unwritten += tally.unwritten;
        total.skipped += tally.skipped;
        if (status == kDone) status = tally.status;
        if (ending == kDone) ending = tally.ending;
    }
    console.out(QStringLiteral("Итого: %1").arg(tallyText(total)));
    if (status != kDone) return status;
    // A line that never saw a taximeter did nothing: that is not a success.
    if (total.written + total.unwritten + total.skipped == 0 && ending != kDone) {
        return userStopped ? kInterrupted : ending;
    }
    return total.unwritten > 0 ? kDeviceFailure : kDone;
}

}  // namespace zr58::ctl
