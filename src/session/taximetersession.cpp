#include "taximetersession.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "core/firmware.h"
#include "core/passwordcode.h"
#include "link/cablesearch.h"
#include "operations/confirmedread.h"
#include "storage/settingshistory.h"
#include "storage/storequeue.h"

namespace zr58 {

namespace {

// The program's options, with what the session knows: an entry's values in the window's
// terms, kept beside it in a database for queries.
StoreOptions sessionStoreOptions(StoreOptions options) {
    if (!options.describeSettings) options.describeSettings = describedSettings;
    return options;
}

const QString kInitCaption = QStringLiteral("Инициализация");
const QString kSaveCaption = QStringLiteral("Сохранение");
const QString kResetCaption = QStringLiteral("Сброс счетчиков");
const QString kPasswordCaption = QStringLiteral("Изменение пароля");
const QString kSaveFailedText = QStringLiteral("Ошибка записи, попробуйте сохранить еще раз");
const QString kNoAnswerText = QStringLiteral("Устройство не отвечает");
const QString kNotWritten = QStringLiteral(", настройки не записаны.");
const QString kGarbledWriteText = QStringLiteral(
    "Ответ таксометра искажен: повторные чтения не совпали, ничего не записано.\n"
    "Проверьте кабель и попробуйте еще раз.");

// A write the taximeter answered, whether or not its read-back came.
bool reachedTaximeter(WriteOutcome outcome) {
    return outcome == WriteOutcome::Verified || outcome == WriteOutcome::Failed;
}

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

SessionMessage told(const QString& text, const QString& caption, Severity severity,
                    const QString& line = QString()) {
    return {text, caption, severity, line.isNull() ? oneLine(text) : line};
}

}  // namespace

SessionMessage saveMessage(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::Verified:
            return told(QStringLiteral("Данные сохранены, можно отключить устройство"),
                        kSaveCaption, Severity::Information,
                        QStringLiteral("Данные сохранены и проверены, можно отключить устройство"));
        case WriteOutcome::Failed:
            return told(kSaveFailedText, kSaveCaption, Severity::Error,
                        QStringLiteral("Ошибка записи: записанное не подтвердилось чтением, "
                                       "попробуйте сохранить еще раз"));
        case WriteOutcome::Garbled:
            return told(kGarbledWriteText, kSaveCaption, Severity::Error);
        case WriteOutcome::OtherTaximeter:
            return told(kOtherTaximeterText + kNotWritten, kSaveCaption, Severity::Error);
        case WriteOutcome::NotReady:  // also when it went away during the read before it
            break;
    }
    return told(kSaveFailedText, kSaveCaption, Severity::Error,
                QStringLiteral("Таксометр отключился, настройки не записаны"));
}

SessionMessage unverifiedSaveMessage() {
    return told(QStringLiteral("Запись не подтверждена: связь с таксометром прервалась до "
                               "проверки.\nТаксометр может хранить новые настройки полностью "
                               "или частично. Следующее чтение таксометра покажет, что он "
                               "хранит (оно сохранится в истории)."),
                kSaveCaption, Severity::Error,
                QStringLiteral("Запись не подтверждена: связь прервалась до проверки, таксометр "
                               "может хранить новые настройки полностью или частично"));
}

SessionMessage resetMessage(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::Verified:
            return told(QStringLiteral("Счетчики сброшены"), kResetCaption, Severity::Information);
        case WriteOutcome::Failed:
            return told(QStringLiteral("Ошибка записи, попробуйте еще раз"), kResetCaption,
                        Severity::Error);
        case WriteOutcome::Garbled:
            return told(kGarbledWriteText, kResetCaption, Severity::Error);
        case WriteOutcome::OtherTaximeter:
            return told(kOtherTaximeterText + QStringLiteral(", счетчики не сброшены."),
                        kResetCaption, Severity::Error);
        case WriteOutcome::NotReady:
            break;
    }
    return told(kNoAnswerText, kResetCaption, Severity::Error);
}

QString ledgerFailureText(const QString& location) {
    if (isDatabaseUrl(location)) {
        return QStringLiteral("Запись журнала работ не сохранена: нет доступа к базе данных %1")
            .arg(location);
    }
    return QStringLiteral("Запись журнала работ не сохранена: нет доступа к папке %1")
        .arg(QDir::toNativeSeparators(location));
}

SessionMessage passwordMessage(PasswordOutcome outcome) {
    return told(passwordOutcomeText(outcome), kPasswordCaption,
                outcome == PasswordOutcome::Changed ? Severity::Information : Severity::Error);
}

TaximeterSession::TaximeterSession(SettingsEditor& editor, const Options& options, QObject* parent)
    : QObject(parent),
      m_editor(editor),
      m_port(options.port),
      m_storeOptions(sessionStoreOptions(options.storeOptions)),
      m_defaultLocation(options.historyLocation.isEmpty() ? defaultHistoryLocation()
                                                          : options.historyLocation),
      m_location(m_defaultLocation),
      m_stores(openHistoryStores(m_location, m_storeOptions)),
      m_history(std::move(m_stores.history)) {
    if (m_port) {
        m_link.setPortFinder([this] { return m_port; });
    } else if (options.cableFinder) {
        m_link.setPortFinder(options.cableFinder);
    } else {
        m_link.setPortFinder(SystemCablePortFinder());
    }
    m_link.setLoginProbe(options.loginProbe);
    // Whatever took the taximeter away, what it holds is no longer known.
    connect(&m_link, &DeviceLink::linkWasReset, &m_history, &HistoryRecorder::deviceGone);
    connect(&m_link, &DeviceLink::linkWasReset, this, [this] {
        m_ledgerSerial.reset();
        m_held.reset();
    });
    connect(&m_history, &HistoryRecorder::failureChanged, this,
            &TaximeterSession::historyFailureChanged);
}

void TaximeterSession::setHistoryLocation(const QString& location) {
    const QString next = location.isEmpty() ? m_defaultLocation : location;
    if (next == m_location) return;
    HistoryStores stores = openHistoryStores(next, m_storeOptions);
    m_history.setStore(std::move(stores.history));
    m_stores = std::move(stores);
    m_location = next;
    // The old store's failure says nothing of the new one; the next record tells of it.
    if (!std::exchange(m_ledgerFailure, QString()).isEmpty()) Q_EMIT ledgerFailureChanged({});
    Q_EMIT historyLocationChanged();
}

TaximeterSession::~TaximeterSession() {
    if (m_started) m_link.releasePort();
}

void TaximeterSession::start() {
    m_started = true;
    m_link.start();
}

void TaximeterSession::stop() {
    if (m_link.portOpen()) m_link.StopLink();
}

// Ends the wait under way; a program that asks for it keeps its own reason.
void TaximeterSession::stopWaiting() {
    m_stopped = true;
    if (m_loop) m_loop->quit();
}

bool TaximeterSession::waitForLogin(int timeoutMs) {
    m_stopped = false;
    bool due = false;
    bool timedOut = false;
    QEventLoop loop;
    m_loop = &loop;
    const QMetaObject::Connection dueConnection =
        connect(&m_link, &DeviceLink::bringUpDue, &loop, [&] {
            due = true;
            loop.quit();
        });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (timeoutMs >= 0) timer.start(timeoutMs);
    while (!due && !timedOut && !m_stopped) loop.exec();
    m_loop = nullptr;
    disconnect(dueConnection);
    return due;
}

bool TaximeterSession::waitForDeparture() {
    m_stopped = false;
    QEventLoop loop;
    m_loop = &loop;
    const QMetaObject::Connection gone =
        connect(&m_link, &DeviceLink::linkWasReset, &loop, &QEventLoop::quit);
    while (m_link.deviceReady() && !m_stopped) loop.exec();
    m_loop = nullptr;
    disconnect(gone);
    return !m_stopped;
}

ReadOutcome TaximeterSession::readTaximeter(const std::function<void(const ReadOutcome&)>& show) {
    using Status = BringUpResult::Status;
    EditorState& state = m_editor.state();
    ReadOutcome outcome;
    outcome.resetsBefore = m_link.resetCount();
    m_identity.clear();
    m_ledgerSerial.reset();
    m_held.reset();
    outcome.bringUp = BringUpConfirmed(m_link, state.settings, state.FwVersion);
    const BringUpResult& result = outcome.bringUp;
    switch (result.status) {
        case Status::FirstReadFailed:
        case Status::SecondReadFailed:
        case Status::Garbled:
            outcome.message =
                told(bringUpFailureText(result.status), kInitCaption, Severity::Error);
            return outcome;
        case Status::DamagedBlock:
            outcome.message = told(bringUpFailureText(result.status), QString(), Severity::Warning);
            return outcome;
        case Status::Ready:
            break;
    }
    if (m_link.loginResumed() && m_resumedLoginCheck && !m_resumedLoginCheck(state.settings)) {
        // Logged in again, with this run's password, after the taximeter's next hello.
        outcome.status = ReadOutcome::Status::LoginNotOurs;
        m_link.ResetLink();
        return outcome;
    }
    outcome.status = ReadOutcome::Status::Ready;
    m_identity = result.ident;
    m_crc = result.identity.crc.value_or(QString());
    const FirmwareRules rules(state.FwVersion);
    const bool serialShown = rules.serialNumberShown();
    outcome.serialText = serialShown ? result.serialText : QString();
    if (!result.identified) outcome.identNotice = identUnansweredText(state.FwVersion);
    if (rules.newerThanSupported()) {
        outcome.newerFirmware = told(kNewerFirmwareText, QString(), Severity::Warning);
    }
    const SettingsBlock read = state.settings;
    if (show) show(outcome);
    m_link.setDeviceReady();
    // Kept once the taximeter is ready: a slow disk does not hold up the window. Only
    // taximeters whose firmware has no serial number share the folder "no-serial": one
    // whose serial number went unanswered is not kept at all.
    if (!serialShown || result.identified) {
        m_history.deviceRead(outcome.serialText, read, state.FwVersion);
        m_ledgerSerial = outcome.serialText;
        m_held = read;
        if (serialShown) outcome.ledgerFindings = recordRead(read, state.FwVersion);
    } else {
        m_history.deviceGone();
    }
    return outcome;
}

// When the link was reset since the read began (the cable was pulled), a new login may
// have brought the taximeter up again meanwhile: that link stays.
void TaximeterSession::finishFailedRead(const ReadOutcome& failed) {
    if (m_link.resetCount() == failed.resetsBefore) m_link.ResetLink();
}

// Before a write the taximeter's present settings are made an entry of its history. They
// are known to be its latest entry while every read and write since the bring-up was
// stored; otherwise they are read back first, with the bring-up's reads. A taximeter that
// does not answer that read does not hold up the write: the write tells of it.
void TaximeterSession::keepBeforeWrite() {
    const uint16_t fw = m_editor.state().FwVersion;
    m_history.keepBeforeWrite(fw, [this, fw](SettingsBlock& held) {
        const bool agreed = readDeviceSettings(m_link, held, fw) == Agreement::Agreed;
        if (agreed) m_held = held;
        return agreed;
    });
}

std::optional<WriteOutcome> TaximeterSession::refuseOtherTaximeter() {
    if (!m_link.deviceReady()) return WriteOutcome::NotReady;
    switch (checkIdentity(m_link, m_identity)) {
        case IdentityCheck::Same:
            return std::nullopt;
        case IdentityCheck::Other:
            m_link.ResetLink();
            return WriteOutcome::OtherTaximeter;
        case IdentityCheck::Garbled:
            return WriteOutcome::Garbled;
        case IdentityCheck::NoAnswer:
            break;
    }
    return WriteOutcome::NotReady;
}

// The identification decides first whose history the read before the write goes to; when
// that read was made, it is asked once more right before the write.
std::optional<WriteOutcome> TaximeterSession::prepareWrite() {
    if (std::optional<WriteOutcome> refused = refuseOtherTaximeter()) return refused;
    if (!m_history.needsReadBeforeWrite()) return std::nullopt;
    keepBeforeWrite();
    return refuseOtherTaximeter();
}

WriteReport TaximeterSession::save(const Intervention& intervention) {
    const EditorState& state = m_editor.state();
    if (const std::optional<WriteOutcome> refused = prepareWrite()) {
        return {*refused, saveMessage(*refused)};
    }
    LedgerRecord record = newRecord(intervention.operation, intervention.reason, state.FwVersion);
    const WriteOutcome outcome = saveToDevice(m_link, state.settings, state.FwVersion);
    if (reachedTaximeter(outcome)) {
        recordChange(std::move(record), state.settings, outcome == WriteOutcome::Verified);
    }
    m_held.reset();
    if (outcome == WriteOutcome::Verified) {
        m_held = state.settings;
        m_history.deviceWritten(state.settings, state.FwVersion);
    } else {
        m_history.deviceUncertain();
    }
    const bool unverified = outcome == WriteOutcome::Failed && !m_link.readBackAnswered();
    return {outcome, unverified ? unverifiedSaveMessage() : saveMessage(outcome)};
}

WriteReport TaximeterSession::zeroCounters(const QString& reason) {
    if (const std::optional<WriteOutcome> refused = prepareWrite()) {
        return {*refused, resetMessage(*refused)};
    }
    EditorState& state = m_editor.state();
    LedgerRecord record = newRecord(LedgerOperation::CounterReset, reason, state.FwVersion);
    const WriteOutcome outcome = ResetCounters(m_link, state.settings);
    if (reachedTaximeter(outcome)) {
        recordChange(std::move(record), state.settings, outcome == WriteOutcome::Verified);
    }
    m_held.reset();
    // Bytes 0-62 went out as the image holds them, which may not be the latest entry.
    m_history.deviceUncertain();
    return {outcome, resetMessage(outcome)};
}

PasswordReport TaximeterSession::changePassword(const QString& oldPassword,
                                                const QString& newPassword, const QString& repeat,
                                                const QString& reason) {
    EditorState& state = m_editor.state();
    LedgerRecord record = newRecord(LedgerOperation::PasswordChange, reason, state.FwVersion);
    const PasswordOutcome outcome =
        zr58::changePassword(m_link, state.settings, oldPassword, newPassword, repeat, m_identity);
    if (outcome == PasswordOutcome::Changed) {
        // Only the password's code went out: the taximeter holds its settings with it.
        SettingsBlock after = m_held.value_or(state.settings);
        after.setBytes(Field::PasswordField,
                       state.settings.bytes(Field::PasswordField, int(PasswordCode().size())));
        recordChange(std::move(record), after, true);
        if (m_held) m_held = after;
    }
    // Another taximeter's login is not this one's: it is read anew.
    if (outcome == PasswordOutcome::OtherTaximeter) m_link.ResetLink();
    return {outcome, passwordMessage(outcome)};
}

bool TaximeterSession::writeNeedsVerification() const {
    if (!m_held) return false;
    const EditorState& state = m_editor.state();
    LedgerRecord record;
    record.firmware = state.FwVersion;
    record.before = shownSettings(*m_held, state.FwVersion).settings;
    record.after = shownSettings(state.settings, state.FwVersion).settings;
    return changeNeedsVerification(record, std::nullopt);
}

LedgerRecord TaximeterSession::newRecord(LedgerOperation operation, const QString& reason,
                                         uint16_t fw) const {
    LedgerRecord record;
    record.bench = SettingsHistory::benchTag();
    record.technician = m_person.technician;
    record.workshop = m_person.workshop;
    record.reason = reason.trimmed().isEmpty() ? kReasonNotGiven : reason.trimmed();
    record.toolVersion = QStringLiteral(ZR58_VERSION);
    record.operation = operation;
    record.serial = m_ledgerSerial.value_or(QString());
    record.firmware = fw;
    record.crc = m_crc;
    if (m_held) {
        const ShownSettings before = shownSettings(*m_held, fw);
        record.before = before.settings;
        record.beforeImageHash = before.imageHash;
        record.countersBefore = before.counters;
    }
    return record;
}

// A write the taximeter answered, verified or not, changed what it may hold.
void TaximeterSession::recordChange(LedgerRecord record, const SettingsBlock& after,
                                    bool verified) {
    if (!m_ledgerSerial) return;
    const ShownSettings shown = shownSettings(after, record.firmware);
    record.after = shown.settings;
    record.afterImageHash = shown.imageHash;
    record.countersAfter = shown.counters;
    record.verified = verified;
    record.needsVerification = changeNeedsVerification(record, std::nullopt);
    appendRecord(record);
}

QStringList TaximeterSession::recordRead(const SettingsBlock& read, uint16_t fw) {
    const QString serial = m_ledgerSerial.value_or(QString());
    const LedgerStore& ledger = *m_stores.ledger;
    const std::optional<LedgerRecord> last = ledger.newest(serial);
    // A bench is its host: each run of a program has a tag of its own. The whole ledger
    // is read only when the newest record is another bench's.
    const auto host = [](const QString& tag) { return tag.section(QLatin1Char('-'), 0, -2); };
    const QString bench = host(SettingsHistory::benchTag());
    bool seenHere = last && host(last->bench) == bench;
    if (last && !seenHere) {
        const QList<LedgerRecord> records = ledger.records(serial);
        seenHere = std::any_of(records.begin(), records.end(),
                               [&](const LedgerRecord& r) { return host(r.bench) == bench; });
    }
    const ShownSettings shown = shownSettings(read, fw);
    QStringList findings;
    if (last) findings = ledgerFindings(*last, shown, fw);
    const auto readRecord = [&](LedgerOperation operation) {
        LedgerRecord record = newRecord(operation, QString(), fw);
        // A read changes nothing: what the taximeter held before is not known here.
        record.before.clear();
        record.beforeImageHash.clear();
        record.countersBefore.reset();
        record.after = shown.settings;
        record.afterImageHash = shown.imageHash;
        record.countersAfter = shown.counters;
        record.verified = true;  // a confirmed read
        return record;
    };
    if (!seenHere) appendRecord(readRecord(LedgerOperation::FirstRead));
    if (!findings.isEmpty()) {
        LedgerRecord record = readRecord(LedgerOperation::Finding);
        record.before = last->after;
        record.beforeImageHash = last->afterImageHash;
        record.countersBefore = last->countersAfter;
        record.findings = findings;
        record.needsVerification = changeNeedsVerification(record, last->firmware);
        appendRecord(record);
    }
    return findings;
}

std::optional<LedgerRecord> TaximeterSession::appendRecord(const LedgerRecord& record) {
    std::optional<LedgerRecord> stored = m_stores.ledger->append(record);
    const QString failure = stored ? QString() : ledgerFailureText(m_stores.ledger->location());
    if (failure != m_ledgerFailure) {
        m_ledgerFailure = failure;
        Q_EMIT ledgerFailureChanged(failure);
    }
    return stored;
}

}  // namespace zr58
