#include "outputfile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <utility>

#include "consolesession.h"
#include "historyaccess.h"
#include "settingsfiles.h"
#include "storage/filereplace.h"
#include "storage/settingsfileio.h"

namespace zr58::ctl {

namespace {

struct NamedOutput {
    QString path;
    QString title;  // "Отчет", as a sentence begins
    QString kind;   // "отчета", as in "другой файл отчета"
};

// The outputs of the run, each by the path it is written to.
QList<NamedOutput> outputsOf(const CtlArguments& arguments) {
    QList<NamedOutput> outputs;
    if (!arguments.outputFile.isEmpty() && arguments.outputFile != QLatin1String("-")) {
        outputs.append({settingsOutputPath(arguments.outputFile), QStringLiteral("Файл"),
                        QStringLiteral("для настроек")});
    }
    if (!arguments.reportFile.isEmpty()) {
        outputs.append({arguments.reportFile, QStringLiteral("Отчет"), QStringLiteral("отчета")});
    }
    if (!arguments.csvFile.isEmpty()) {
        outputs.append({arguments.csvFile, QStringLiteral("Файл CSV"), QStringLiteral("CSV")});
    }
    if (!arguments.traceFile.isEmpty()) {
        outputs.append({arguments.traceFile, QStringLiteral("Файл трассировки"),
                        QStringLiteral("трассировки")});
    }
    return outputs;
}

// The files the run reads, with what each is to the user.
QList<std::pair<QString, QString>> inputsOf(const CtlArguments& arguments) {
    static const QStringList kFileCommands = {QStringLiteral("show"), QStringLiteral("diff"),
                                              QStringLiteral("write"), QStringLiteral("batch"),
                                              QStringLiteral("restore")};
    QList<std::pair<QString, QString>> inputs;
    if (arguments.command == QLatin1String("convert")) {
        inputs.append({arguments.operands.constFirst(), QStringLiteral("переносимый файл")});
    } else if (kFileCommands.contains(arguments.command) && !arguments.operands.isEmpty()) {
        inputs.append({arguments.operands.constFirst(), QStringLiteral("файл настроек")});
    }
    if (!arguments.checkFile.isEmpty()) {
        inputs.append({arguments.checkFile, QStringLiteral("файл настроек")});
    }
    // Bytes written to the port would go to the taximeter.
    for (const QString& port : arguments.ports) {
        inputs.append({portPathOf(port), QStringLiteral("порт таксометра")});
    }
    return inputs;
}

// The path with every link of it followed, also when its last part does not exist yet.
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

// The history keeps its entries in a folder per taximeter: a path in one of them is the
// history's (a file beside those folders is not).
bool liesInHistory(const QString& path, const QString& root) {
    const QString inner = resolvedPath(path);
    const QString outer = QFileInfo(root).canonicalFilePath() + QLatin1Char('/');
    if (inner.isEmpty() || outer.size() == 1) return false;
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    return inner.startsWith(outer, kCase) && inner.mid(outer.size()).contains(QLatin1Char('/'));
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

QString outputClash(const CtlArguments& arguments) {
    const QList<NamedOutput> outputs = outputsOf(arguments);
    // A database keeps no files of its own that an output could overwrite.
    const QString location = historyLocation(arguments);
    const QString history = isDatabaseUrl(location) ? QString() : location;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const NamedOutput& output = outputs.at(i);
        for (const auto& [input, what] : inputsOf(arguments)) {
            if (sameFile(output.path, input)) {
                return QStringLiteral("%1 %2 — это %3: укажите другой файл %4")
                    .arg(output.title, shown(output.path), what, output.kind);
            }
        }
        // An entry of the history is the only copy of what a taximeter held.
        if (!history.isEmpty() && liesInHistory(output.path, history)) {
            return QStringLiteral("%1 %2 — в папке истории настроек %3: укажите другой файл %4")
                .arg(output.title, shown(output.path), shown(history), output.kind);
        }
        for (qsizetype j = 0; j < i; ++j) {
            const NamedOutput& other = outputs.at(j);
            if (sameFile(output.path, other.path) ||
                resolvedPath(output.path) == resolvedPath(other.path)) {
                return QStringLiteral("%1 %2 — это и %3: укажите разные файлы")
                    .arg(output.title, shown(output.path), other.title.toLower());
            }
        }
    }
    return {};
}

bool OutputFile::open(const QString& path, Mode mode) {
    m_problem.clear();
    m_failed = false;
    const QFileInfo info(path);
    if (info.isDir()) {
        m_problem = QStringLiteral("это папка");
        return false;
    }
    QFileDevice* device = nullptr;
    bool opened = false;
    if (info.exists() && !info.isFile()) {
        // A device or a pipe: there is no file to replace, the bytes go to it as they are.
        m_asIs = std::make_unique<QFile>(path);
        opened = m_asIs->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        device = m_asIs.get();
    } else if (mode == Mode::Append) {
        m_appended = std::make_unique<QFile>(path);
        // Unbuffered: a write the disk refused must not stay behind to come out later.
        opened = m_appended->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        device = m_appended.get();
    } else {
        m_save = std::make_unique<QSaveFile>(path);
        // A folder that holds no temporary file still lets an existing file be written.
        m_save->setDirectWriteFallback(true);
        opened = m_save->open(QIODevice::WriteOnly);
        device = m_save.get();
    }
    if (!opened) {
        m_problem = info.exists() ? QStringLiteral("нет прав на запись")
                                  : QStringLiteral("файл не создается");
        m_save.reset();
        m_appended.reset();
        m_asIs.reset();
        return false;
    }
    m_device = device;
    return true;
}

bool OutputFile::write(const QByteArray& bytes) {
    if (!m_device || m_failed) return false;
    // A buffer that did not reach the file is only noticed by flush().
    if (m_device->write(bytes) != bytes.size() || !m_device->flush()) {
        m_failed = true;
        m_problem = QStringLiteral("запись не удалась");
    }
    return !m_failed;
}

qint64 OutputFile::size() const { return m_appended ? m_appended->size() : 0; }

bool OutputFile::syncAppended() {
    if (!m_appended || m_failed) return !m_failed;
    return syncToDisk(*m_appended);
}

bool OutputFile::appendWhole(const QByteArray& bytes, QString* error) {
    if (!m_appended) return write(bytes);
    if (m_failed) return false;
    const qint64 before = m_appended->size();
    if (m_appended->write(bytes) != bytes.size() || !m_appended->flush()) {
        if (error) *error = m_appended->errorString();
        m_appended->unsetError();
        m_appended->resize(before);
        return false;
    }
    return true;
}

namespace {

// The length of the file up to its last whole line.
qint64 wholeLinesLength(QFile& file) {
    QFile reader(file.fileName());
    if (!reader.open(QIODevice::ReadOnly)) return -1;
    constexpr qint64 kTail = 4096;
    for (qint64 end = reader.size(); end > 0;) {
        const qint64 start = std::max<qint64>(0, end - kTail);
        if (!reader.seek(start)) return -1;
        const QByteArray chunk = reader.read(end - start);
        if (const qsizetype newline = chunk.lastIndexOf('\n'); newline >= 0) {
            return start + newline + 1;
        }
        end = start;
    }
    return 0;
}

}  // namespace

void OutputFile::dropTornLine() {
    if (!m_appended) return;
    if (const qint64 whole = wholeLinesLength(*m_appended);
        whole >= 0 && whole < m_appended->size()) {
        m_appended->resize(whole);
    }
}

bool OutputFile::finish() {
    if (!m_device) return false;
    m_device = nullptr;
    if (m_save) {
        if (m_failed) {
            m_save->cancelWriting();
            m_save->commit();
            return false;
        }
        if (!m_save->commit()) {
            m_failed = true;
            m_problem = QStringLiteral("запись не удалась");
        }
        return !m_failed;
    }
    if (m_asIs) m_asIs->close();
    if (m_appended) m_appended->close();
    return !m_failed;
}

QString writeOutputFile(const QString& path, const QByteArray& bytes) {
    OutputFile file;
    if (!file.open(path, OutputFile::Mode::Replace)) return file.problem();
    file.write(bytes);
    return file.finish() ? QString() : file.problem();
}

}  // namespace zr58::ctl
