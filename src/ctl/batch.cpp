#include "batch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "commands.h"
#include "consolesession.h"
#include "core/firmware.h"
#include "ctlstatus.h"
#include "form/settingslisting.h"
#include "operations/deviceoperations.h"
#include "settingsfiles.h"
#include "storage/settingsfileio.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zr58::ctl {

namespace {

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

// Checks the file once before any taximeter: against the firmware its kind stands for.
QString fileProblem(const FileVerdict& file) {
    if (file.status != kDone) return file.message;
    SettingsEditor editor = SettingsEditor::headless();
    editor.state().FwVersion = 0;
    QStringList messages = loadIntoEditor(file, editor);
    if (messages.isEmpty() && !editor.BuildSettingsBlock()) messages = editor.takeMessages();
    return oneLine(messages);
}

// Two paths of one file (the report must never be written into the settings file).
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.exists() || !second.exists()) return false;
    return first.canonicalFilePath() == second.canonicalFilePath();
}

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
    if (!mismatch.isEmpty()) {
        const uint16_t fw = fileFirmware(file, arguments.firmware);
        if (FirmwareRules(fw).fileKind() != file.kind) return {kRefused, mismatch};
        const SettingsConversion conversion = convertFile(file, fw, editor);
        for (const QString& line : conversionLines(conversion)) console.out(line);
        editor = conversion.result;
    } else if (const QStringList messages = loadIntoEditor(file, editor); !messages.isEmpty()) {
        return {kRefused, oneLine(messages)};
    }
    if (!editor.BuildSettingsBlock()) return {kRefused, oneLine(editor.takeMessages())};
    editor.takeMarks();
    switch (session.save().outcome) {
        case WriteOutcome::Verified:
            return {kWritten, QString()};
        case WriteOutcome::Failed:
            return {kFailed, QStringLiteral("Ошибка записи: записанное не подтвердилось чтением")};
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
    m_file.setFileName(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("это папка");
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = info.exists() ? QStringLiteral("нет прав на запись")
                               : QStringLiteral("файл не создается");
        return false;
    }
    if (m_file.size() > 0) return true;
    const bool written =
        m_file.write("time,port,serial,firmware,result,reason\n") > 0 && m_file.flush();
    if (!written) *error = QStringLiteral("запись не удалась");
    return written;
}

bool BatchReport::append(const Line& line) {
    const QString time = QDateTime::currentDateTime()
                             .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                             .toString(Qt::ISODate);
    const QStringList fields = {time,          line.port,   line.serial,
                                line.firmware, line.result, line.reason};
    QStringList quoted;
    for (const QString& field : fields) quoted << csvField(field);
    const QByteArray bytes = quoted.join(QLatin1Char(',')).toUtf8() + '\n';
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) return false;
#ifdef Q_OS_UNIX
    ::fsync(m_file.handle());  // a line on the report is a taximeter done, power cut or not
#endif
    return true;
}

int runBatch(ConsoleSession& session, const CtlArguments& arguments, const Console& console) {
    const QString& path = arguments.operands.constFirst();
    // The file is read and checked once; every taximeter gets exactly these bytes.
    const FileVerdict file = checkSettingsFileForUse(path);
    if (const QString problem = fileProblem(file); !problem.isEmpty()) {
        console.error(problem);
        console.error(QStringLiteral("Файл не подходит для записи, работа не начата"));
        return kBadInput;
    }
    if (sameFile(arguments.reportFile, path)) {
        console.error(QStringLiteral("Отчет %1 — это файл настроек: укажите другой файл отчета")
                          .arg(QDir::toNativeSeparators(arguments.reportFile)));
        return kBadInput;
    }
    bool changeTold = false;
    BatchReport report;
    QString error;
    if (!report.open(arguments.reportFile, &error)) {
        console.error(
            QStringLiteral("Не удалось открыть отчет %1: %2").arg(arguments.reportFile, error));
        return kBadInput;
    }

    int written = 0;
    int unwritten = 0;
    int skipped = 0;
    QString lastSerial;
    // A taximeter whose read fails logs in again and again while it stays plugged in: the
    // same failure in a row is reported once.
    QString lastReadFailure;
    int status = kDone;
    int ending = kDone;  // why the line stopped before --count: Ctrl+C or no taximeter
    console.progress(QStringLiteral("Подключите таксометр"));
    while (!session.interrupted()) {
        const int arrival = session.waitAndRead(timeoutMs(arguments));
        if (arrival == kInterrupted || arrival == kNotFound) {
            if (arrival == kNotFound) console.error(session.message());
            ending = arrival;
            break;
        }
        const SettingsEditor& editor = session.editor();
        // A taximeter that was not read has told no firmware.
        BatchReport::Line line{
            session.portName(),
            session.serialText(),
            arrival == kDone ? FirmwareVersionText(editor.state().FwVersion) : QString(),
            {},
            {}};
        if (arrival == kPasswordRefused) {
            // Every taximeter of the line would meet the same password.
            line.result = kFailed;
            line.reason = session.message();
            report.append(line);
            console.error(session.message());
            status = kPasswordRefused;
            ++unwritten;
            break;
        }
        if (arrival != kDone && session.message() == lastReadFailure) continue;
        lastReadFailure = arrival == kDone ? QString() : session.message();
        Outcome outcome;
        if (arrival != kDone) {
            outcome = {kFailed, session.message()};
        } else if (!line.serial.isEmpty() && line.serial == lastSerial) {
            outcome = {kSkipped, QStringLiteral("тот же серийный номер, что у предыдущего")};
        } else {
            if (!changeTold && inspectSettingsFile(path).bytes != file.bytes) {
                changeTold = true;
                console.error(QStringLiteral("Файл %1 изменился после начала работы: "
                                             "записываются настройки, проверенные в начале")
                                  .arg(QDir::toNativeSeparators(path)));
            }
            console.progress(QStringLiteral("Запись с проверкой чтением..."));
            outcome = writeTaximeter(session, path, file, arguments, console);
        }
        line.result = outcome.result;
        line.reason = outcome.reason;
        if (!report.append(line)) {
            console.error(QStringLiteral("Не удалось дописать отчет %1").arg(arguments.reportFile));
            status = kBadInput;
            break;
        }
        const QString who = line.serial.isEmpty() ? QStringLiteral("Таксометр")
                                                  : QStringLiteral("Таксометр %1").arg(line.serial);
        if (outcome.result == kWritten) {
            ++written;
            lastSerial = line.serial;
            console.out(QStringLiteral("%1: записан").arg(who));
        } else if (outcome.result == kSkipped) {
            ++skipped;
            console.out(QStringLiteral("%1: уже записан, пропущен").arg(who));
        } else {
            ++unwritten;
            console.out(QStringLiteral("%1: не записан: %2").arg(who, outcome.reason));
        }
        if (arguments.count && written + unwritten >= *arguments.count) break;
        if (session.interrupted()) break;
        const bool done = outcome.result == kWritten || outcome.result == kSkipped;
        console.progress(done ? QStringLiteral("Можно подключать следующий таксометр")
                              : QStringLiteral("Подключите этот таксометр еще раз или следующий"));
        if (arrival == kDone && !session.waitForDeparture()) break;
    }
    console.out(QStringLiteral("Итого: записано %1, не записано %2, пропущено %3")
                    .arg(written)
                    .arg(unwritten)
                    .arg(skipped));
    if (status != kDone) return status;
    // A line that never saw a taximeter did nothing: that is not a success.
    if (written + unwritten + skipped == 0 && ending != kDone) return ending;
    return unwritten > 0 ? kDeviceFailure : kDone;
}

}  // namespace zr58::ctl
