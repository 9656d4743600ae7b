#pragma once
// The command line of zr58ctl: a command, its operands and the options. Mistakes are
// answered here, before anything opens a port.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace zr58::ctl {

struct CtlArguments {
    QString command;                    // "info", "read", "show", ...
    QStringList operands;               // the file, KEY=VALUE pairs, a serial or a history entry
    std::optional<QString> port;        // the first --port
    QStringList ports;                  // batch: every --port, in order
    bool allPorts = false;              // batch --ports all: every cable, also those plugged later
    std::optional<int> timeoutSeconds;  // 0: for ever
    QString traceFile;
    QString outputFile;              // read -o
    QString reportFile;              // batch --report
    QString checkFile;               // history --check: the file the fleet should hold
    std::optional<QDateTime> since;  // history --check --since, ledger --since
    QString historyDir;              // --history-dir: the history folder instead of the default
    // --history-url, else ZR58_HISTORY_URL (unless --history-dir is given): the database
    // that keeps the history and the ledger; empty: a folder.
    QString historyUrl;
    QString protocolsDir;              // batch --protocols: a protocol per written taximeter
    QString csvFile;                   // ledger --csv: the records as a CSV file
    std::optional<uint16_t> firmware;  // the firmware a settings file was saved on
    std::optional<uint16_t> to;        // convert --to
    std::optional<int> count;          // batch --count
    QString technician;                // --technician, else ZR58_TECHNICIAN
    QString workshop;                  // --workshop, else ZR58_WORKSHOP
    std::optional<QString> reason;     // --reason: why the taximeter is written
    bool json = false;
    bool quiet = false;
    bool yes = false;
    bool force = false;    // restore: an entry of another taximeter
    bool convert = false;  // write, batch, restore: a file of another generation, carried
};

// history init-db URL, history import FOLDER: the database's own actions.
inline const QString kInitDb = QStringLiteral("init-db");
inline const QString kImport = QStringLiteral("import");

struct CtlParse {
    std::optional<CtlArguments> arguments;
    // Set when the program ends here: --help and --version (0) or a mistake (2).
    std::optional<int> exitStatus;
    QString text;  // for standard output (0) or standard error
};

CtlParse parseCtlArguments(const QStringList& arguments);

// Seconds a command waits for a taximeter unless --timeout says otherwise.
inline constexpr int kDefaultTimeoutSeconds = 30;
// The longest --timeout: its milliseconds still fit a timer's interval.
inline constexpr int kMaxTimeoutSeconds = 2147483;

}  // namespace zr58::ctl
