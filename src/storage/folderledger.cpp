/*
 * Keeps the service ledger as one JSON file per record in a "ledger" folder under each serial's
 * own folder, named so that sorting the names sorts the records by time. An append lists those
 * names under a lock, finds the newest file that parses, links the new record to it by id and
 * stores it under a fresh name. Reading goes back through the same names and skips files that hold
 * no record. Verification reads the whole folder instead and merges the files' own problems with
 * those verifyChain finds among the records. The object's only state is the root path, so each
 * call looks at the disk anew.
 */
#include "folderledger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>

#include "filereplace.h"
#include "storagelog.h"

namespace zr58 {

namespace {

constexpr char kLedgerFolder[] = "ledger";
constexpr char kSuffix[] = ".json";
constexpr char kAppendLockName[] = ".append.lock";
// Passed to QLockFile as the age after which a lock counts as stale. It is twice the time an
// append waits, so a lock taken just before the wait began does not turn stale during it.
constexpr int kAppendLockStaleMs = 10000;
constexpr int kAppendLockWaitMs = 5000;
// Used both when a name is made (benchPart cuts there) and when it is recognised (isRecordName
// refuses longer). Lowering it would hide files already stored with a longer bench part.
constexpr int kLongestBenchPart = 40;
// No record comes near it; a bigger file is none, and is not read into memory.
constexpr qint64 kLargestRecord = qint64(4) * 1024 * 1024;
constexpr qsizetype kRecordsPerThread = 500;
constexpr qsizetype kMostReadingThreads = 8;
// Every field has a fixed width with leading zeros, the largest unit first, so plain string order
// of the names is time order. kTimeLength and the dash positions in isRecordName follow this
// format and change with it.
const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");

// "<time>_<bench>_<short id>.json", parsed by hand: a folder may hold many thousands.
constexpr qsizetype kTimeLength = 19;  // yyyyMMdd-HHmmss-zzz
constexpr qsizetype kShortLength = 16;
constexpr qsizetype kTailLength = 1 + kShortLength + 5;  // _<short id>.json

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f'); }

// The two ends have fixed lengths, so the bench part is what remains: the size less 19, 1 and 22.
// A name of 49 characters leaves 7 for the bench; one shorter than 43 leaves less than 1 and is
// refused before any index is used.
bool isRecordName(QStringView name) {
    const qsizetype bench = name.size() - kTimeLength - 1 - kTailLength;
    if (bench < 1 || bench > kLongestBenchPart || !name.endsWith(u".json")) return false;
    for (qsizetype i = 0; i < kTimeLength; ++i) {
        const bool dash = i == 8 || i == 15;
        if (dash ? name[i] != u'-' : !isDigit(name[i])) return false;
    }
    if (name[kTimeLength] != u'_' || name[name.size() - kTailLength] != u'_') return false;
    for (const QChar c : name.sliced(kTimeLength + 1, bench)) {
        if (!isDigit(c) && !(c >= u'a' && c <= u'z') && c != u'-') return false;
    }
    const QStringView id = name.sliced(name.size() - kTailLength + 1, kShortLength);
    return std::all_of(id.begin(), id.end(), isHexDigit);
}

// Expects a name that passed isRecordName; the position is counted from the end because the bench
// part varies in length.
QString shortIdOfName(const QString& name) {
    return name.mid(name.size() - kTailLength + 1, kShortLength);
}
QDateTime timeOfName(const QString& name) {
    // The digits in the name are UTC, but fromString takes them as local time. Setting the spec
    // relabels the same digits and does not convert them, so no zone offset slips in.
    QDateTime when = QDateTime::fromString(name.left(kTimeLength), kTimeFormat);
    when.setTimeSpec(Qt::UTC);
    return when;
}

// The bench part as a name may carry it: the bench tag's own characters.
QString benchPart(const QString& bench) {
    // Other characters are dropped, not replaced, and capitals are not lowered: "Bench-A 7" gives
    // "ench-7". A bench with nothing left becomes "bench", since isRecordName needs at least one
    // character here. The full bench stays in the record itself.
    QString part;
    for (const QChar c : bench) {
        if (part.size() == kLongestBenchPart) break;
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || c == u'-') part += c;
    }
    return part.isEmpty() ? QStringLiteral("bench") : part;
}

// Record names oldest first (the time leads them); hidden files (temporaries, the lock)
// are none.
QStringList recordNames(const QString& folder, QStringList* temporaries = nullptr) {
    QStringList names;
    // Temporaries begin with a dot, so hidden files are listed only when the caller asks for
    // temporaries, as append does to clear stale ones. Symbolic links are passed over in either
    // case.
    const QDir::Filters filter =
        QDir::Files | QDir::NoSymLinks | (temporaries ? QDir::Hidden : QDir::Filters());
    for (QDirIterator it(folder, filter); it.hasNext();) {
        it.next();
        QString name = it.fileName();
        if (isRecordName(name)) {
            names << std::move(name);
        } else if (temporaries && isNewFileTemporary(name)) {
            *temporaries << std::move(name);
        }
    }
    // The directory gives no useful order. Callers rely on this one: newestIn and records walk it
    // backwards, verifySerial forwards. Equal times fall back to the bench part, then the short
    // id.
    std::sort(names.begin(), names.end());
    return names;
}

// NotARecord is a file that opened but is too large or does not parse; Unreadable is one that
// could not be opened, so nothing is known of its content.
enum class FileState { Record, NotARecord, Unreadable };

struct RecordFile {
    QString name;
    QString path;
    FileState state = FileState::NotARecord;
    LedgerRecord record;
    QString contentId;  // a record: the hash of its canonical text
    QString claimedId;  // a file that is no record: the id it begins with, if any
};

// The id a damaged record still carries at its start, so that it can be named whole.
QString claimedIdOf(const QByteArray& bytes) {
    // Only the exact opening bytes count, followed by 64 characters that pass isRecordId. Damage
    // further on in the file does not matter, and damage here gives an empty string.
    const QByteArray head = "{\"id\":\"";
    if (!bytes.startsWith(head)) return {};
    const QString id = QString::fromLatin1(bytes.mid(head.size(), 64));
    return isRecordId(id) ? id : QString();
}

// Never fails outright: whatever happens, the result carries the name and path, so that
// verifySerial can report the file. The state starts as NotARecord and is changed only on a failed
// open or a successful parse.
RecordFile readRecordFile(const QDir& folder, const QString& name) {
    RecordFile file{name, folder.filePath(name), FileState::NotARecord, {}, {}, {}};
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot read ledger record" << file.path << in.errorString();
        file.state = FileState::Unreadable;
        return file;
    }
    if (in.size() > kLargestRecord) return file;
    const QByteArray bytes = in.readAll();
    const std::optional<LedgerRecord> record = recordOfFileBytes(bytes);
    if (!record) {
        file.claimedId = claimedIdOf(bytes);
        return file;
    }
    file.state = FileState::Record;
    file.record = *record;
    // Kept apart from record.id, which is what the file says of itself; verifyChain is given both.
    file.contentId = contentIdOfFileBytes(bytes);
    return file;
}

// A taximeter may have many thousands of records; they are read and parsed a share per
// thread, each into its own place.
QList<RecordFile> readRecordFiles(const QString& folder) {
    const QStringList names = recordNames(folder);
    // Sized before any thread starts, so the list does not grow while the threads write, and each
    // index belongs to one share. The result keeps the order of the names whichever thread ends
    // first.
    QList<RecordFile> files(names.size());
    const auto readShare = [&](qsizetype from, qsizetype to) {
        const QDir dir(folder);  // one per thread: a QDir caches what it resolves
        for (qsizetype i = from; i < to; ++i) files[i] = readRecordFile(dir, names[i]);
    };
    // 999 names or fewer are read on the calling thread; 1200 give 1200 / 500 = 2 threads with a
    // share of 600 each; from 4000 on it stays at 8.
    const qsizetype threads =
        std::clamp<qsizetype>(names.size() / kRecordsPerThread, 1, kMostReadingThreads);
    if (threads == 1) {
        readShare(0, names.size());
        return files;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(int(threads));
    // Rounded up, so that the shares cover all names in no more tasks than threads; the last share
    // may be shorter.
    const qsizetype share = (names.size() + threads - 1) / threads;
    for (qsizetype from = 0; from < names.size(); from += share) {
        const qsizetype to = std::min(names.size(), from + share);
        pool.start([&readShare, from, to] { readShare(from, to); });
    }
    // The tasks hold references to this function's locals, so it must not return before they end.
    // The pool is its own, so the wait is for these shares alone.
    pool.waitForDone();
    return files;
}

// Usually opens one file only. A damaged or unreadable file at the end is passed over, so the next
// append links to the newest record that can still be read.
std::optional<LedgerRecord> newestIn(const QString& folder, const QStringList& names) {
    const QDir dir(folder);
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        const RecordFile file = readRecordFile(dir, *name);
        if (file.state == FileState::Record) return file.record;
    }
    return std::nullopt;
}

ChainProblem fileProblem(const QString& serial, ChainProblem::Kind kind, const RecordFile& file,
                         const QString& id) {
    const QString what = kind == ChainProblem::Kind::Unreadable ? QStringLiteral("не читается")
                         : kind == ChainProblem::Kind::Changed
                             ? QStringLiteral("изменена")
                             : QStringLiteral("не на своем месте");
    // The four texts go in by one arg call, which replaces all places in a single pass: a "%1"
    // inside a path stays as it is.
    return {kind, serial, id, file.path,
            QStringLiteral("Журнал %1: запись %2 %3 (%4)")
                .arg(serialTitle(serial), shortId(id), what, QDir::toNativeSeparators(file.path))};
}

}  // namespace

FolderLedger::FolderLedger(QString root) : m_root(std::move(root)) {}

QString FolderLedger::folderName(const QString& serial) {
    // The ledger lies inside the folder SettingsHistory gives the serial, which is why serials()
    // can start from SettingsHistory's list.
    return SettingsHistory::folderName(serial) + QLatin1Char('/') + QLatin1String(kLedgerFolder);
}

// The time and id must be final before this is called, as both are in the name. A record of
// 2024-03-05 14:07:09.042 UTC from "bench-2" begins "20240305-140709-042_bench-2_". verifySerial
// makes the name again from the content to notice a file under a wrong one.
QString FolderLedger::recordFileName(const LedgerRecord& record) {
    return record.when.toUTC().toString(kTimeFormat) + QLatin1Char('_') + benchPart(record.bench) +
           QLatin1Char('_') + shortId(record.id) + QLatin1String(kSuffix);
}

QString FolderLedger::folderPath(const QString& serial) const {
    // An empty root gives an empty path, which append, keep, records and newest test first: to
    // QDir an empty path means the current directory.
    return m_root.isEmpty() ? QString() : QDir(m_root).filePath(folderName(serial));
}

QString FolderLedger::pathOf(const LedgerRecord& record) const {
    return QDir(folderPath(record.serial)).filePath(recordFileName(record));
}

std::optional<LedgerRecord> FolderLedger::append(LedgerRecord record) {
    const QString folder = folderPath(record.serial);
    if (folder.isEmpty()) return std::nullopt;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcStorage) << "cannot create ledger folder" << folder;
        return std::nullopt;
    }
    // The cables of one bench take turns here, other benches by the lock file; one that
    // cannot be had in time (a bench hung) makes a branch, not a lost record.
    static QMutex appending;
    // The mutex is static, so appends to different taximeters, and through different FolderLedger
    // objects, also wait for each other within one process. It is taken before the lock file and,
    // being declared first, released after it.
    const QMutexLocker inProcess(&appending);
    QLockFile turn(QDir(folder).filePath(QLatin1String(kAppendLockName)));
    turn.setStaleLockTime(kAppendLockStaleMs);
    if (!turn.tryLock(kAppendLockWaitMs)) {
        qCWarning(lcStorage) << "appending without the ledger's lock:" << folder << turn.error();
    }
    QStringList temporaries;
    // Listed only after the wait for the lock: names read earlier could miss a record another
    // bench has just stored, and two records would then name the same previous one.
    const QStringList names = recordNames(folder, &temporaries);
    removeStaleTemporaries(folder, temporaries);
    const std::optional<LedgerRecord> previous = newestIn(folder, names);
    // Times are compared and named in UTC; a record without a valid time gets the present one. If
    // the previous record says 10:00:00.500 and this clock 10:00:00.200, the new one gets
    // 10:00:00.501 and still sorts after it.
    QDateTime when = record.when.isValid() ? record.when.toUTC() : QDateTime::currentDateTimeUtc();
    // A record is later than the one it names, also where benches' clocks differ.
    if (previous && !(previous->when < when)) when = previous->when.addMSecs(1);
    record.when = when;
    record.previous = previous ? previous->id : QString();
    // The id is worked out last, from a record whose time and previous id are settled; changing
    // either afterwards would leave an id that no longer matches. The caller's own id, if any, is
    // overwritten.
    record.id = recordId(record);
    QString name = recordFileName(record);
    // The name is the same for every attempt number, so a name already taken ends in failure and
    // not in a second copy under another name.
    const std::optional<QString> stored =
        storeNewFile(folder, recordFileBytes(record), [&name](int) { return name; });
    if (!stored) return std::nullopt;
    return record;
}

// Takes in a record made elsewhere exactly as it is, with its own time, previous id and id, so a
// wrong id is refused here and not corrected. It needs no lock, since it does not choose a
// previous record. Keeping the same record twice gives Unchanged.
RecordOutcome FolderLedger::keep(const LedgerRecord& record) {
    if (!isRecordId(record.id) || recordId(record) != record.id) return RecordOutcome::Failed;
    const QString folder = folderPath(record.serial);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return RecordOutcome::Failed;
    const QString name = recordFileName(record);
    const QByteArray bytes = recordFileBytes(record);
    return keepNamedFile(folder, name, bytes);
}

QString FolderLedger::location() const { return QDir::toNativeSeparators(m_root); }

QList<LedgerRecord> FolderLedger::records(const QString& serial) const {
    QList<LedgerRecord> found;
    const QString folder = folderPath(serial);
    if (folder.isEmpty()) return found;
    const QList<RecordFile> files = readRecordFiles(folder);
    // The files come oldest first; walking them backwards gives the newest first. Files that hold
    // no record are left out silently, as telling of them is verify's work.
    for (auto file = files.crbegin(); file != files.crend(); ++file) {
        if (file->state == FileState::Record) found << file->record;
    }
    return found;
}

std::optional<LedgerRecord> FolderLedger::newest(const QString& serial) const {
    const QString folder = folderPath(serial);
    if (folder.isEmpty()) return std::nullopt;
    return newestIn(folder, recordNames(folder));
}

QStringList FolderLedger::serials() const {
    QStringList found;
    for (const QString& serial : SettingsHistory(m_root).serials()) {
        // Goes by names alone and opens no file, so a serial whose records are all damaged is
        // still listed and verify reaches it.
        if (!recordNames(folderPath(serial)).isEmpty()) found << serial;
    }
    return found;
}

QString FolderLedger::problem() const {
    QString rootProblem = SettingsHistory(m_root).rootProblem();
    if (!rootProblem.isEmpty()) return rootProblem;
    for (const QString& serial : SettingsHistory(m_root).serials()) {
        const QFileInfo folder(folderPath(serial));
        // A serial may have settings but no ledger yet; append makes the folder when it is first
        // needed, so its absence is no problem.
        if (!folder.exists()) continue;
        if (!folder.isDir() || folder.isSymLink())
            return QStringLiteral("%1 — не папка").arg(QDir::toNativeSeparators(folder.filePath()));
        // Listing the names needs the read permission, opening the files in the folder the execute
        // one.
        if (!folder.isReadable() || !folder.isExecutable())
            return QStringLiteral("нет прав на чтение %1")
                .arg(QDir::toNativeSeparators(folder.filePath()));
    }
    return {};
}

// Takes from 16 characters of an id up to all 64, in either case of letters. The first 16 are
// compared with the file names, so only likely files are opened; the rest is compared with the id
// in the record.
std::optional<LedgerRecord> FolderLedger::find(const QString& id) const {
    const QString wanted = id.toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16,64}$"));
    if (!hex.match(wanted).hasMatch()) return std::nullopt;
    std::optional<LedgerRecord> found;
    for (const QString& serial : serials()) {
        const QString folder = folderPath(serial);
        const QDir dir(folder);
        for (const QString& name : recordNames(folder)) {
            if (shortIdOfName(name) != wanted.left(16)) continue;
            const RecordFile file = readRecordFile(dir, name);
            if (file.state != FileState::Record || !file.record.id.startsWith(wanted)) continue;
            // Two different records that fit make the id ambiguous, and nothing is returned. The
            // same record met twice is no conflict.
            if (found && found->id != file.record.id) return std::nullopt;
            found = file.record;
        }
    }
    return found;
}

// The chain's problems and the files' own (unreadable, no record, a record under another
// record's name), told in the order of time.
LedgerCheck FolderLedger::verifySerial(const QString& serial) const {
    const QList<RecordFile> files = readRecordFiles(folderPath(serial));
    struct Found {
        QDateTime when;
        ChainProblem problem;
    };
    QList<Found> found;
    QList<LedgerRecord> records;
    QStringList contentIds;
    // The pointers lead into the files list, which is const and outlives them.
    QHash<QString, const RecordFile*> fileOf;
    QHash<QString, QString> idOfShort;
    // A record is named by its whole id where anything still tells it: itself, a record
    // naming it, or the start of its damaged file.
    for (const RecordFile& file : files) {
        if (file.state != FileState::Record) continue;
        records << file.record;
        contentIds << file.contentId;
        fileOf.insert(file.record.id, &file);
        idOfShort.insert(shortId(file.record.id), file.record.id);
        if (!file.record.previous.isEmpty())
            idOfShort.insert(shortId(file.record.previous), file.record.previous);
    }
    for (const RecordFile& file : files) {
        // The claimed id is believed only if it agrees with the short id in the file's name, as
        // the rest of such a file did not parse.
        if (!file.claimedId.isEmpty() && shortId(file.claimedId) == shortIdOfName(file.name))
            idOfShort.insert(shortId(file.claimedId), file.claimedId);
    }
    QStringList damagedShortIds;
    for (const RecordFile& file : files) {
        const QString named = shortIdOfName(file.name);
        // Where no whole id is known, the 16 characters from the name stand in for it.
        const QString id = idOfShort.value(named, named);
        if (file.state == FileState::Unreadable) {
            found << Found{timeOfName(file.name),
                           fileProblem(serial, ChainProblem::Kind::Unreadable, file, id)};
            damagedShortIds << named;
        } else if (file.state == FileState::NotARecord) {
            found << Found{timeOfName(file.name),
                           fileProblem(serial, ChainProblem::Kind::Changed, file, id)};
            damagedShortIds << named;
        } else if (FolderLedger::recordFileName(file.record) != file.name) {
            found << Found{timeOfName(file.name),
                           fileProblem(serial, ChainProblem::Kind::OutOfOrder, file, id)};
        }
    }
    const LedgerCheck chain = verifyChain(serial, records, contentIds);
    // Taken by value, because the path and text are completed below with file locations, which
    // verifyChain is not given.
    for (ChainProblem problem : chain.problems) {
        if (problem.kind == ChainProblem::Kind::Missing) {
            // A file that is there but is no record is told as such, not as removed.
            if (damagedShortIds.contains(shortId(problem.recordId))) continue;
            QDateTime when;
            for (const RecordFile& file : files) {
                if (file.state != FileState::Record || file.record.previous != problem.recordId)
                    continue;
                // Several records may name the missing one; the earliest of them is shown.
                if (!when.isValid() || file.record.when < when) {
                    when = file.record.when;
                    problem.path = file.path;
                }
            }
            problem.text += QStringLiteral(" (на нее ссылается %1)")
                                .arg(QDir::toNativeSeparators(problem.path));
            // The missing record's own time is unknown, so it is placed just before the record
            // that names it: 12:00:00.000 gives 11:59:59.999.
            found << Found{when.addMSecs(-1), problem};
            continue;
        }
        const RecordFile* file = fileOf.value(problem.recordId);
        if (file) {
            problem.path = file->path;
            problem.text += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(file->path));
        }
        found << Found{file ? timeOfName(file->name) : QDateTime(), problem};
    }
    // Stable, so that problems of the same time keep the order they were found in: the files' own
    // before the chain's.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.when < b.when; });
    LedgerCheck check;
    // Counts every file with a record's name, also the damaged and unreadable ones, not just the
    // records that parsed.
    check.records = static_cast<int>(files.size());
    for (const Found& item : found) check.problems << item.problem;
    return check;
}

LedgerCheck FolderLedger::verify(const std::optional<QString>& serial) const {
    if (serial) return verifySerial(*serial);
    LedgerCheck all;
    // Each serial is a chain of its own, checked separately; the problems are in time order within
    // a serial, not across them.
    for (const QString& each : serials()) {
        const LedgerCheck check = verifySerial(each);
        all.records += check.records;
        all.problems << check.problems;
    }
    return all;
}

}  // namespace zr58
