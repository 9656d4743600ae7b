#include "historyaccess.h"

#include <QMutex>
#include <atomic>

#include "ctlstatus.h"
#include "link/terminationsignals.h"
#include "secretinput.h"
#include "session/servicerecords.h"
#include "storage/databaseaddress.h"
#include "storage/settingshistory.h"

namespace zr58::ctl {

namespace {

std::atomic_bool g_promptInterrupted = false;

// The password given at the prompt, for the rest of the run only: the cables of a batch
// each open the database, and the technician is asked once.
struct AskedPassword {
    QMutex lock;
    std::optional<QString> password;
    bool asked = false;
};

AskedPassword& askedPassword() {
    static AskedPassword asked;
    return asked;
}

QString promptLine(const QString& prompt) {
    QString line = prompt.trimmed();
    if (line.isEmpty()) line = QStringLiteral("Пароль базы данных истории");
    if (!line.endsWith(QLatin1Char(':'))) line += QLatin1Char(':');
    return line + QLatin1Char(' ');
}

}  // namespace

// The command line has taken ZR58_HISTORY_URL into historyUrl already.
QString historyLocation(const CtlArguments& arguments) {
    if (!arguments.historyUrl.isEmpty()) return arguments.historyUrl;
    if (!arguments.historyDir.isEmpty()) return arguments.historyDir;
    return SettingsHistory::defaultRoot();
}

bool passwordPromptInterrupted() { return g_promptInterrupted; }

StoreOptions ctlStoreOptions(const Console& console) {
    StoreOptions options;
    options.describeSettings = describedSettings;
    options.askPassword = [console](const QString& prompt) -> std::optional<QString> {
        AskedPassword& asked = askedPassword();
        const QMutexLocker locked(&asked.lock);
        if (asked.asked) return asked.password;
        asked.asked = true;
        if (!standardInputIsTerminal()) {
            console.error(QStringLiteral(
                "Пароль базы данных истории не задан: стандартный ввод — не терминал, "
                "спросить его негде (задайте PGPASSWORD или ~/.pgpass)"));
            return std::nullopt;
        }
        const SecretLine line = readSecretFromTerminal(promptLine(prompt));
        if (line.end == SecretLine::End::Interrupted) g_promptInterrupted = true;
        if (line.end == SecretLine::End::Typed) asked.password = line.text;
        return asked.password;
    };
    return options;
}

std::optional<HistoryStores> openRunStores(const CtlArguments& arguments, const Console& console,
                                           int* status) {
    const QString location = historyLocation(arguments);
    // Ctrl+C at the password prompt ends the prompt, not the process.
    TerminationSignals termination;
    termination.install();
    HistoryStores stores = openHistoryStores(location, ctlStoreOptions(console));
    // Also a signal while the server kept the connection waiting: the run was stopped.
    if (passwordPromptInterrupted() || TerminationSignals::wasRequested()) {
        *status = kInterrupted;
        return std::nullopt;
    }
    if (!stores.problem.isEmpty()) {
        console.error(QStringLiteral("История настроек %1 недоступна: %2")
                          .arg(shownLocation(location), stores.problem));
        *status = kBadInput;
        return std::nullopt;
    }
    *status = kDone;
    return stores;
}

std::optional<HistoryStores> openRunHistory(const CtlArguments& arguments, const Console& console,
                                            int* status) {
    std::optional<HistoryStores> stores = openRunStores(arguments, console, status);
    if (!stores) return std::nullopt;
    const HistoryStore& history = *stores->history;
    console.progress(QStringLiteral("История настроек: %1").arg(history.location()));
    // A folder that cannot be listed is not an empty history.
    if (const QString problem = history.problemText(); !problem.isEmpty()) {
        console.error(problem);
        *status = kBadInput;
        return std::nullopt;
    }
    return stores;
}

}  // namespace zr58::ctl
