// Settings files through the window's File menu: what a save writes for each firmware,
// what a load shows, the boxes of refused, missing and short files, the firmware a
// file stands for when none is known, failed saves that leave an old file alone, and
// cancelled dialogs.

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "core/firmware.h"
#include "ui/filecontroller.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

// Drives the File menu of a real window with scripted dialogs and compares the settings block, the
// shown fields, the message boxes and the folder's contents. Files come either from another
// window's save or from settingsFileOf: a three-byte header, "ZR" and the kind digit, followed by
// that kind's sections. Bytes outside those sections must keep the values the window had. Two save
// tests also change the state of the whole process, its user or its file size limit, through guard
// objects that are released before the results are compared.
Q_DECLARE_METATYPE(zr58::Region)

namespace {

// These texts are compared whole with the recorded boxes, so a new wording in the window has to be
// repeated here.
const QString kSaved = QStringLiteral("Настройки таксометра сохранены в файл");
const QString kNotSaved = QStringLiteral("Не удалось сохранить настройки таксометра в файл");
const QString kCorrupt = QStringLiteral("Файл поврежден");
const QString kCannotOpen = QStringLiteral("Не удалось открыть файл");
const QString kLoadCaption = QStringLiteral("Загрузка настроек таксометра из файла");
// What the status bar shows while no file has been loaded or saved. Tests of refused and cancelled
// loads use it to see that the origin did not move.
const QString kDefaultOrigin = QStringLiteral("Настройки по умолчанию");

// The sections add up to the file lengths in saveWritesTheKindOfTheFirmware: 3 + 14 = 17 for kind
// 1, 24 more for kind 2 (41) and 12 more for kind 3 (53). A character other than '1' or '2' gets
// the full set, so callers must pass a real kind.
QList<Region> sectionsOfKind(char kind) {
    if (kind == '1') return {Regions::Tariff};
    if (kind == '2') return {Regions::Tariff, Regions::Option, Regions::TravelPoints};
    return {Regions::Tariff, Regions::Option, Regions::TravelPoints, Regions::Extra};
}

// The end is exclusive: a region at offset 4 with size 2 holds bytes 4 and 5, not 6. An empty list
// holds nothing.
bool inside(int offset, const QList<Region>& regions) {
    for (const Region& r : regions)
        if (offset >= r.offset && offset < r.offset + r.size) return true;
    return false;
}

// Every byte different from currentBlock, so that a copied byte is always noticed.
SettingsBlock patterned(uint8_t seed) {
    // The cast keeps the low 8 bits: with seed 5 the bytes run 5, 12, 19, and byte 36 is 257,
    // stored as 1. As 7 is odd, a value comes back only after 256 bytes, so neighbouring fields
    // differ and a shifted copy would show.
    SettingsBlock block;
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, static_cast<uint8_t>(seed + 7 * i));
    return block;
}

// A 4.1 block that uses every section a file carries, plus counters and a password
// that no file may carry.
SettingsBlock richBlock(uint8_t flags) {
    // Fields not set below keep currentBlock's values. `flags` replaces the whole option byte, so
    // a caller passes every bit it wants, and 0 clears them.
    SettingsBlock b = currentBlock();
    b.setU8(Field::OptionFlags, flags);
    b.setU16(travelStartDistOffset(0), 25);
    b.setU16(travelPriceOffset(0), 15);
    b.setU16(travelStartDistOffset(1), 100);
    b.setU16(travelPriceOffset(1), 8);
    // savedFileLoadsBack relies on these numbers: it expects 120 to be shown as 120, and the 500
    // below as 50, because that price is in tenths.
    b.setU16(Field::PreStandstillSecWide, 120);
    b.setU16(Field::MinTripPriceGor, 500);
    b.setU16(Field::MinTripDistGor, 25);
    b.setU8(Field::MinTripFlags, kIncludeWaitPriceBit);
    b.setU16(Field::MinTripPriceZag, 700);
    b.setU16(Field::MinTripDistZag, 30);
    b.setU32(Field::FiscCntPrice, 123456);
    b.setU16(Field::FiscCntTrips, 77);
    b.setBytes(Field::PasswordField, QByteArray("ABCDEFGH"));
    return b;
}

// Hidden entries are included so that a temporary file left behind by a save is seen even if its
// name starts with a dot.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// What a person sees of the window's settings, to tell that nothing changed.
QStringList shownFields(const TForm1& window) {
    // A sample of five boxes and the travel grid, not the whole form. The tests compare the
    // settings block beside it, which covers the rest.
    const Ui::TForm1* ui = window.form();
    QStringList texts{ui->editCount->text(), ui->editWaitSpeed->text(), ui->editPriceWait->text(),
                      ui->editZagDistKoeff->text(), ui->editNightStartHour->text()};
    return texts + gridRows(window);
}

#ifdef Q_OS_UNIX
// Files of the process may grow to `bytes` only, so that a longer write fails half-way.
class FileSizeLimit {
public:
    // The limit holds for every file the process writes, not just the settings file, so an object
    // of this class should live no longer than the save under test.
    explicit FileSizeLimit(rlim_t bytes) {
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write just returns an error, and that is what the test needs. It must
        // therefore come before the limit.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Reverse order of the constructor: the limit goes first, so that at no moment a write could
    // hit it with the default signal action back in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit and the handler a second time, perhaps while another object
    // still needs them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    // Stays false if setrlimit failed. The test checks it so that a save that met no limit is not
    // taken for a wrong result.
    bool m_active = false;
};

// Folder permissions bind an unprivileged user only: a root test process acts as
// "nobody" (user and group) while it lasts.
class UnprivilegedUser {
public:
    // The group changes first, because after seteuid the process no longer has the right to change
    // it. If the group cannot be switched, the user is left alone too. A process that is not root
    // needs no switch.
    UnprivilegedUser() {
        if (geteuid() != 0) return;
        m_groupSwitched = setegid(kNobody) == 0;
        m_userSwitched = m_groupSwitched && seteuid(kNobody) == 0;
    }
    // The user comes back first, since it takes root's rights to set the group again. This works
    // because only the effective ids were changed. What was not switched is not touched.
    ~UnprivilegedUser() {
        if (m_userSwitched) (void)seteuid(0);
        if (m_groupSwitched) (void)setegid(0);
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;
    // Asks for the present user instead of the two flags, so it is also true for a process that
    // was not root to begin with.
    bool bound() const { return geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_groupSwitched = false;
    bool m_userSwitched = false;
};
#endif

// Three ways for a save to fail: a new name in a folder without write permission, a write over the
// old file stopped by the size limit, and a path through a folder that does not exist.
enum class SaveFailure { ReadOnlyFolder, WriteBreaksOff, MissingFolder };

}  // namespace

// Needed to use the enum as a test data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace, and before the QFETCH that uses the type.
Q_DECLARE_METATYPE(SaveFailure)

class SettingsFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tests type and expect a decimal comma, as in "4,5" and "3,7", so the number format is
    // set once before they run.
    void initTestCase() { useRussianNumbers(); }
    void init();
    void cleanup();

    void saveWritesTheKindOfTheFirmware_data();
    void saveWritesTheKindOfTheFirmware();
    void savedFileLoadsBack_data();
    void savedFileLoadsBack();
    void typedNameGetsSuffix_data();
    void typedNameGetsSuffix();
    void saveReplacesAnExistingFileAfterAsking();
    void invalidFieldWritesNoFile();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void savesOverAWritableFileInAReadOnlyFolder();

    void loadShowsTheFileAndRemembersIt();
    void startFileOpensAsTheFileMenuDoes_data();
    void startFileOpensAsTheFileMenuDoes();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void vanishedFileShowsBothBoxes();
    void cutFileIsDamaged_data();
    void cutFileIsDamaged();
    void bytesAfterTheLastSectionAreIgnored();
    void unknownFirmwareIsTakenFromTheKind_data();
    void unknownFirmwareIsTakenFromTheKind();
    void tariffFileIsCarriedNotCopied_data();
    void tariffFileIsCarriedNotCopied();
    void kindTwoFileAsksItsLayout_data();
    void kindTwoFileAsksItsLayout();
    void cancelledDialogChangesNothing_data();
    void cancelledDialogChangesNothing();
    void dialogsAreBuiltAtUseAndDropped();
    void dialogsOpenInTheLastFolder();

private:
    QString filePath(const QString& name) const { return m_files->filePath(name); }
    std::unique_ptr<TForm1> window(uint16_t fw, const SettingsBlock& block);
    // Windows of one test share the preferences folder. That lets dialogsOpenInTheLastFolder open
    // a second window as a new session that finds the first one's recent files.
    std::unique_ptr<TForm1> freshWindow() { return openWindowIn(m_preferences->path()); }

    // Optional, so that init() can make a new folder for each test and cleanup() can delete it at
    // once. One plain member would keep its files through the whole run.
    std::optional<QTemporaryDir> m_preferences;
    std::optional<QTemporaryDir> m_files;
};

void SettingsFilesTest::init() {
    m_preferences.emplace();
    m_files.emplace();
    QVERIFY(m_preferences->isValid());
    QVERIFY(m_files->isValid());
}

void SettingsFilesTest::cleanup() {
    // The read-only folder tests take the write permission away, and without it the files inside
    // could not be deleted. QtTest calls cleanup() after a failed or skipped test too, so the
    // permission is given back here whatever happened.
    QFile::setPermissions(m_files->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_files.reset();
    m_preferences.reset();
}

// The firmware and the block are put straight into the window, without a taximeter. showBlock also
// fills the boxes, which the next save reads back.
std::unique_ptr<TForm1> SettingsFilesTest::window(uint16_t fw, const SettingsBlock& block) {
    auto w = freshWindow();
    showBlock(*w, fw, block);
    return w;
}

// The rows sit on both sides of each change of kind: 2.4 is still kind 1 and 2.5 is kind 2, 0x02FF
// is the last word before 3.0, where kind 3 begins. The version word is major * 256 + minor, so
// 2.5 is 0x0205.
void SettingsFilesTest::saveWritesTheKindOfTheFirmware_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("flags");
    QTest::addColumn<char>("kind");
    QTest::addColumn<int>("length");
    QTest::newRow("2.4") << 0x0204 << 0 << '1' << 17;
    QTest::newRow("2.5") << 0x0205 << 0 << '2' << 41;
    QTest::newRow("2.9") << 0x0209 << int{kTenthsResolutionBit} << '2' << 41;
    QTest::newRow("0x02FF") << 0x02FF << int{kTenthsResolutionBit} << '2' << 41;
    QTest::newRow("3.0") << 0x0300 << int{kTenthsResolutionBit} << '3' << 53;
    QTest::newRow("4.1") << 0x0401 << int{kTimeOnlyBit | kSummaryOnlyBit} << '3' << 53;
}

void SettingsFilesTest::saveWritesTheKindOfTheFirmware() {
    QFETCH(int, fw);
    QFETCH(int, flags);
    QFETCH(char, kind);
    QFETCH(int, length);
    const SettingsBlock shown = richBlock(static_cast<uint8_t>(flags));
    auto w = window(static_cast<uint16_t>(fw), shown);
    w->form()->editPriceWait->setText(QStringLiteral("4,5"));  // an edit the file must carry
    const QString path = filePath(QStringLiteral("kind.zrs"));
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    w->form()->mnuSaveFile->trigger();

    QCOMPARE(dialogs.captions(), QStringList{QStringLiteral("Сохранить настройки в файл")});
    QCOMPARE(log.texts(), QStringList{kSaved});
    QCOMPARE(log.last().caption, w->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Information);
    QCOMPARE(log.last().owner, w.get());
    const QByteArray file = readFileBytes(path);
    QCOMPARE(file.size(), length);
    // Compared with the window's own block and not with `shown`, because the save first builds the
    // block anew from the boxes.
    QCOMPARE(file, settingsFileOf(kind, w->settings()));
    // The window's values went into the block before it was written.
    QCOMPARE(ImpulsesPerKm(w->settings()), ImpulsesPerKm(shown));
    // These boxes were not edited, so their values must come through the trip from block to text
    // and back unchanged.
    QCOMPARE(w->settings().u16(Field::BasePrice), shown.u16(Field::BasePrice));
    // The typed 4,5 is stored as 9 halves below 2.5 and as 45 tenths from 2.5 on.
    const uint16_t waitPrice = w->settings().u16(Field::WaitPrice);
    QCOMPARE(waitPrice, uint16_t(fw < 0x0205 ? 9 : 45));  // halves below 2.5, tenths after
    // The block's fields start after the three header bytes. Both 9 and 45 fit in the low byte, so
    // one byte is enough; the cast is there because char may be signed.
    QCOMPARE(uint8_t(file.at(3 + Field::WaitPrice)), uint8_t(waitPrice));
    // The status bar tells where the settings are now; the recent list remembers nothing.
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из kind.zrs"));
    QVERIFY(fileControllerOf(*w).recentFiles().entries().isEmpty());
    QCOMPARE(entriesOf(m_files->path()), QStringList{QStringLiteral("kind.zrs")});
}

void SettingsFilesTest::savedFileLoadsBack_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("flags");
    QTest::addColumn<char>("kind");
    QTest::newRow("kind 1 (2.4)") << 0x0204 << 0 << '1';
    QTest::newRow("kind 2 (2.6)") << 0x0206 << 0 << '2';
    QTest::newRow("kind 3 (4.1, tenths)") << 0x0401 << int{kTenthsResolutionBit} << '3';
    QTest::newRow("kind 3 (4.1, tenge, time only)")
        << 0x0401 << int{kTimeOnlyBit | kHideTravelPriceBit | (1 << kCurrencyIndexShift)} << '3';
}

void SettingsFilesTest::savedFileLoadsBack() {
    QFETCH(int, fw);
    QFETCH(int, flags);
    QFETCH(char, kind);
    const auto version = static_cast<uint16_t>(fw);
    SettingsBlock source = richBlock(static_cast<uint8_t>(flags));
    // With the tenths bit on a firmware with fine coefficients, the four coefficient bytes get a
    // value of their own. For kind 3 the country distance coefficient is later compared as text in
    // both windows.
    if (FirmwareRules(version).fineCoefficients() && (flags & kTenthsResolutionBit)) {
        for (int offset : {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff,
                           Field::NightTimeKoeff})
            source.setU8(offset, 120);
    }
    auto author = window(version, source);
    const QString path = filePath(QStringLiteral("trip.zrs"));
    {
        // The block ends this log and script before the reader's are made, so the counts and
        // captions below belong to the load alone.
        MessageLog log;
        DialogScript dialogs;
        dialogs.then(chooseFile(path));
        author->form()->mnuSaveFile->trigger();
        QCOMPARE(log.texts(), QStringList{kSaved});
    }
    // Taken after the save and not from `source`, since the file holds the block as the window
    // built it.
    const SettingsBlock saved = author->settings();

    // Another window on the same firmware, with its own counters and password.
    SettingsBlock before = currentBlock();
    // These values differ from richBlock's (999 against 123456, 5 against 77), so a counter or
    // password that came with the file would show in the byte comparison.
    before.setU32(Field::FiscCntPrice, 999);
    before.setU32(Field::FiscCntDist, 4321);
    before.setU16(Field::FiscCntTrips, 5);
    before.setBytes(Field::PasswordField, QByteArray("12345678"));
    auto reader = window(version, before);
    const SettingsBlock readerBefore = reader->settings();
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    reader->form()->mnuOpenFile->trigger();

    // One dialog and no box: on the same firmware the file needs no transfer preview.
    QCOMPARE(dialogs.captions(), QStringList{QStringLiteral("Загрузить настройки из файла")});
    QCOMPARE(log.count(), 0);
    QCOMPARE(reader->state().FwVersion, version);
    const QList<Region> carried = sectionsOfKind(kind);
    for (int i = 0; i < kBlockSize; ++i) {
        // Bytes in the kind's sections must be the author's, the others the reader's own. Going
        // through the whole block catches a section copied too long as well as one copied too
        // short.
        const uint8_t expected = inside(i, carried) ? saved.u8(i) : readerBefore.u8(i);
        QVERIFY2(reader->settings().u8(i) == expected,
                 qPrintable(QStringLiteral("byte %1").arg(i)));
    }
    // What was saved is shown as the author saw it.
    QCOMPARE(reader->form()->editCount->text(), author->form()->editCount->text());
    QCOMPARE(reader->form()->editPriceWait->text(), author->form()->editPriceWait->text());
    // The reader's 5 trips stay on show, not the author's 77.
    if (kind != '1') QCOMPARE(reader->form()->editFiscCntCount->text(), QStringLiteral("5"));
    // Just kind 3 carries all the sections these fields come from. For a lower kind the reader
    // keeps some of its own values, and the two windows may rightly differ.
    if (kind == '3') {
        QCOMPARE(gridRows(*reader), gridRows(*author));
        QCOMPARE(reader->form()->editZagDistKoeff->text(),
                 author->form()->editZagDistKoeff->text());
        QCOMPARE(reader->form()->comboCurrency->currentIndex(),
                 author->form()->comboCurrency->currentIndex());
        QCOMPARE(reader->form()->radioTimeOnly->isChecked(),
                 author->form()->radioTimeOnly->isChecked());
        QCOMPARE(reader->form()->editPreStandstillWaitSec->text(), QStringLiteral("120"));
        QCOMPARE(reader->form()->editMinTravelPriceGor->text(), QStringLiteral("50"));
    }
}

// The suffix is added only to a name that has none: "taxi" becomes "taxi.zrs", while "taxi.bin" is
// left as typed.
void SettingsFilesTest::typedNameGetsSuffix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "taxi"
                               << "taxi.zrs";
    QTest::newRow("own suffix") << "taxi.bin"
                                << "taxi.bin";
    QTest::newRow("zrs") << "taxi.zrs"
                         << "taxi.zrs";
}

void SettingsFilesTest::typedNameGetsSuffix() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    auto w = freshWindow();
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(filePath(typed)));

    w->form()->mnuSaveFile->trigger();

    QCOMPARE(log.texts(), QStringList{kSaved});
    // The full listing also shows that nothing was written under the bare name "taxi".
    QCOMPARE(entriesOf(m_files->path()), QStringList{written});
    QCOMPARE(readFileBytes(filePath(written)), settingsFileOf('3', w->settings()));
}

void SettingsFilesTest::saveReplacesAnExistingFileAfterAsking() {
    const QString path = filePath(QStringLiteral("old.zrs"));
    // 100 bytes are more than the 53 of a new file, so an old tail left behind would show in the
    // comparison below.
    QVERIFY(writeFileBytes(path, QByteArray(100, 'x')));
    auto w = freshWindow();
    MessageLog log;
    DialogScript dialogs;
    QStringList questions;
    // The step answers the dialog's question about replacing the file and keeps its text in
    // `questions`.
    dialogs.then(chooseFile(path, &questions));

    w->form()->mnuSaveFile->trigger();

    QCOMPARE(questions.size(), 1);  // the dialog asks before replacing a file
    QVERIFY(questions.first().contains(QStringLiteral("old.zrs")));
    QCOMPARE(log.texts(), QStringList{kSaved});
    QCOMPARE(readFileBytes(path), settingsFileOf('3', w->settings()));
    QCOMPARE(entriesOf(m_files->path()), QStringList{QStringLiteral("old.zrs")});
}

void SettingsFilesTest::invalidFieldWritesNoFile() {
    auto w = freshWindow();
    const SettingsBlock before = w->settings();
    w->form()->editCount->setText(QStringLiteral("abc"));
    w->form()->editPriceWait->setText(QStringLiteral("7,7"));  // valid, but must not be taken
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(filePath(QStringLiteral("bad.zrs"))));

    w->form()->mnuSaveFile->trigger();

    // Two boxes in this order: the first names the bad field, the second says that the file was
    // not saved.
    QCOMPARE(log.count(), 2);
    QVERIFY(log.records().first().text.contains(QStringLiteral("импульсов")));
    QCOMPARE(log.records().first().icon, MessageIcon::Error);
    QCOMPARE(log.last().text, kNotSaved);
    QCOMPARE(log.last().caption, w->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QVERIFY(entriesOf(m_files->path()).isEmpty());
    // The block is taken whole or not at all: the valid 7,7 must not get in while another field is
    // refused.
    QCOMPARE(w->settings(), before);
}

void SettingsFilesTest::failedSaveKeepsTheOldFile_data() {
    QTest::addColumn<SaveFailure>("failure");
    QTest::newRow("read-only folder") << SaveFailure::ReadOnlyFolder;
    QTest::newRow("write breaks off") << SaveFailure::WriteBreaksOff;
    QTest::newRow("missing folder") << SaveFailure::MissingFolder;
}

void SettingsFilesTest::failedSaveKeepsTheOldFile() {
    QFETCH(SaveFailure, failure);
#ifndef Q_OS_UNIX
    if (failure == SaveFailure::ReadOnlyFolder || failure == SaveFailure::WriteBreaksOff)
        QSKIP("needs Unix permissions and limits");
#endif
    // 3 + 14 = 17 bytes, the size of a kind 1 file. The save would write 53 bytes of kind 3, so
    // even a partial overwrite changes this content.
    const QByteArray oldContent = QByteArray("ZR1") + QByteArray(14, '\x42');
    const QString oldPath = filePath(QStringLiteral("old.zrs"));
    QVERIFY(writeFileBytes(oldPath, oldContent));
    // Only the broken-off write aims at the old file itself. In the other two cases the old file
    // lies beside the target and must come out untouched.
    QString target = oldPath;
    if (failure == SaveFailure::MissingFolder) target = filePath(QStringLiteral("none/new.zrs"));
    // A folder that refuses new files refuses a new settings file (an existing writable
    // file is saved in place: savesOverAWritableFileInAReadOnlyFolder).
    if (failure == SaveFailure::ReadOnlyFolder) target = filePath(QStringLiteral("new.zrs"));
    const QStringList entriesBefore = entriesOf(m_files->path());
    auto w = freshWindow();
    w->form()->editPriceWait->setText(QStringLiteral("12,3"));
    MessageLog log;
    DialogScript dialogs;
#ifdef Q_OS_UNIX
    if (failure == SaveFailure::ReadOnlyFolder) {
        // The old file itself stays writable: only the folder refuses a new file.
        QVERIFY(QFile::setPermissions(
            oldPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
        // The permissions for others matter as much as the owner's: if the test runs as root, the
        // save is made as another user, who must be able to enter and list the folder but not add
        // to it.
        QVERIFY(QFile::setPermissions(m_files->path(), QFile::ReadOwner | QFile::ExeOwner |
                                                           QFile::ReadOther | QFile::ExeOther));
    }
    // Empty until the dialog step fills them. After the save they also tell whether the step ran
    // and whether the condition really held.
    std::optional<UnprivilegedUser> user;
    std::optional<FileSizeLimit> limit;
    // The dialog works as usual; the condition holds from its answer until the save is over.
    dialogs.then([&](QDialog* dialog) {
        chooseFile(target)(dialog);
        if (failure == SaveFailure::ReadOnlyFolder) user.emplace();
        // 10 bytes are less than the 53 of the new file, so the write cannot be completed.
        if (failure == SaveFailure::WriteBreaksOff) limit.emplace(10);
    });
#else
    dialogs.then(chooseFile(target));
#endif

    w->form()->mnuSaveFile->trigger();

#ifdef Q_OS_UNIX
    // Both results are read before the guards are released, since afterwards they would say
    // nothing. For a failure that does not need the guard, the value is simply true.
    const bool bound = failure != SaveFailure::ReadOnlyFolder || (user && user->bound());
    const bool limited = failure != SaveFailure::WriteBreaksOff || (limit && limit->active());
    // Released before the checks, which read files and may write to the test log: both the user
    // and the limit hold for the whole process.
    user.reset();
    limit.reset();
    // Folder permissions do not stop root, so the save would have succeeded and the test would
    // prove nothing. It is skipped, not failed.
    if (!bound) QSKIP("cannot leave the privileged user");
    QVERIFY(limited);
#endif
    QCOMPARE(log.texts(), QStringList{kNotSaved});
    QCOMPARE(log.last().caption, w->caption());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(readFileBytes(oldPath), oldContent);
    // In the missing-folder case the same listing shows that the save did not create "none"
    // either.
    QCOMPARE(entriesOf(m_files->path()), entriesBefore);  // no temporary file left behind
    // The built block replaced the settings even though the file was not written.
    QCOMPARE(w->settings().u16(Field::WaitPrice), uint16_t(123));
}

// Only the file may be written, not its folder: the save rewrites the file in place.
void SettingsFilesTest::savesOverAWritableFileInAReadOnlyFolder() {
#ifndef Q_OS_UNIX
    QSKIP("needs Unix permissions");
#else
    const QString path = filePath(QStringLiteral("old.zrs"));
    QVERIFY(writeFileBytes(path, QByteArray("ZR1") + QByteArray(14, '\x42')));
    const QStringList entriesBefore = entriesOf(m_files->path());
    auto w = freshWindow();
    w->form()->editPriceWait->setText(QStringLiteral("12,3"));
    MessageLog log;
    DialogScript dialogs;
    QVERIFY(QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(
        m_files->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    std::optional<UnprivilegedUser> user;
    // The user changes only after the file is chosen, so the dialog still works with the test's
    // own rights and the save alone meets the read-only folder.
    dialogs.then([&](QDialog* dialog) {
        chooseFile(path)(dialog);
        user.emplace();
    });

    w->form()->mnuSaveFile->trigger();

    const bool bound = user && user->bound();
    // First the user, then the permissions: "nobody" does not own the folder and could not change
    // them.
    user.reset();
    QVERIFY(QFile::setPermissions(m_files->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!bound) QSKIP("cannot leave the privileged user");
    QCOMPARE(log.texts(), QStringList{kSaved});
    QCOMPARE(log.last().icon, MessageIcon::Information);
    const QByteArray saved = readFileBytes(path);
    // The old file had 17 bytes, so writing in place has to make it longer and not just replace
    // what was there.
    QCOMPARE(saved.size(), 53);
    QCOMPARE(saved.left(3), QByteArray("ZR3"));
    // The wait price lies at offset 6 of the block, after the 3 header bytes. 12,3 is 123 tenths,
    // 0x7B, low byte first. The length is given because the literal contains a zero byte.
    QCOMPARE(saved.mid(3 + 6, 2), QByteArray("\x7B\x00", 2));  // wait price 12,3
    QCOMPARE(entriesOf(m_files->path()), entriesBefore);
#endif
}

void SettingsFilesTest::loadShowsTheFileAndRemembersIt() {
    auto author = window(0x0401, richBlock(0));
    // An edit made in the author's window, so 7123 in the other window can only have come through
    // the file.
    author->form()->editCount->setText(QStringLiteral("7123"));
    const QString path = filePath(QStringLiteral("route 7.zrs"));
    {
        MessageLog log;
        DialogScript dialogs;
        dialogs.then(chooseFile(path));
        author->form()->mnuSaveFile->trigger();
        QCOMPARE(log.texts(), QStringList{kSaved});
    }
    auto w = freshWindow();
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(log.count(), 0);
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из route 7.zrs"));
    QCOMPARE(w->form()->editCount->text(), QStringLiteral("7123"));
    QCOMPARE(gridRows(*w).mid(0, 3), gridRows(*author).mid(0, 3));
    // After a load the window shows its main page, where the loaded values are.
    QCOMPARE(w->form()->PageControl1->currentWidget(), w->form()->tabMain);
    QVERIFY(recentMenuItem(*w, 1));
    // The recent entry has its number as the access key, then the full path, not just the file
    // name.
    QCOMPARE(recentMenuItem(*w, 1)->text(), QStringLiteral("&1 ") + path);
}

// A file given at start (the command line, a file association) goes the File menu's way
// once the window is shown: loaded, shown and remembered, or the damaged-file box.
void SettingsFilesTest::startFileOpensAsTheFileMenuDoes_data() {
    QTest::addColumn<bool>("damaged");
    QTest::newRow("a settings file") << false;
    QTest::newRow("a damaged file") << true;
}

void SettingsFilesTest::startFileOpensAsTheFileMenuDoes() {
    QFETCH(bool, damaged);
    const QString path = filePath(QStringLiteral("Маршрут 7.zrs"));
    SettingsBlock block = richBlock(0);
    block.setU16(Field::WaitPrice, 77);
    // The damaged file has 53 bytes like the good one and differs in its kind, 9, which does not
    // exist.
    QVERIFY(writeFileBytes(
        path, damaged ? QByteArray("ZR9") + QByteArray(50, '\x21') : settingsFileOf('3', block)));
    WindowOptions options = testWindowOptions(m_preferences->path());
    options.file = path;
    // Created before the window, since the box comes up by itself after show() and not from a
    // click that the test makes.
    MessageLog log;
    TForm1 w(options);
    QCOMPARE(w.form()->StatusBar->panelText(1), kDefaultOrigin);  // not before it is shown

    w.show();

    // show() returns before the file is loaded, so each branch first waits for the sign of its own
    // ending, the box or the new origin, and checks the rest after that.
    if (damaged) {
        QTRY_COMPARE_WITH_TIMEOUT(log.texts(), QStringList{kCorrupt}, 10000);
        QCOMPARE(log.last().owner, &w);
        QCOMPARE(w.form()->StatusBar->panelText(1), kDefaultOrigin);
        QVERIFY(fileControllerOf(w).recentFiles().entries().isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->StatusBar->panelText(1),
                                  QStringLiteral("Настройки из Маршрут 7.zrs"), 10000);
        QCOMPARE(log.count(), 0);
        QCOMPARE(w.settings().u16(Field::WaitPrice), uint16_t(77));
        QVERIFY(recentMenuItem(w, 1));
        QCOMPARE(recentMenuItem(w, 1)->text(), QStringLiteral("&1 ") + path);
    }
}

void SettingsFilesTest::refusedFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    // Header and body make 53 bytes, a full kind 3 file, so these rows are refused for their
    // header and not for their length. The last two rows are too short to hold a header.
    const QByteArray body(50, '\x21');
    QTest::newRow("small magic") << QByteArray("zr3") + body;
    QTest::newRow("half small magic") << QByteArray("Zr3") + body;
    QTest::newRow("other magic") << QByteArray("ZS3") + body;
    QTest::newRow("kind 0") << QByteArray("ZR0") + body;
    QTest::newRow("kind 4") << QByteArray("ZR4") + body;
    QTest::newRow("kind letter") << QByteArray("ZRa") + body;
    QTest::newRow("header only ZR") << QByteArray("ZR");
    QTest::newRow("empty") << QByteArray();
}

void SettingsFilesTest::refusedFileChangesNothing() {
    QFETCH(QByteArray, content);
    const QString path = filePath(QStringLiteral("foreign.zrs"));
    QVERIFY(writeFileBytes(path, content));
    // A 2.5 window with a block of its own, so a version or a field touched by the refused file
    // would show against known values.
    auto w = window(0x0205, richBlock(0));
    const SettingsBlock before = w->settings();
    const QStringList shownBefore = shownFields(*w);
    const QString originBefore = w->form()->StatusBar->panelText(1);
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(log.texts(), QStringList{kCorrupt});
    QCOMPARE(log.last().caption, w->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(w->settings(), before);
    QCOMPARE(w->state().FwVersion, uint16_t(0x0205));
    QCOMPARE(shownFields(*w), shownBefore);
    QCOMPARE(w->form()->StatusBar->panelText(1), originBefore);
    QVERIFY(fileControllerOf(*w).recentFiles().entries().isEmpty());
    QCOMPARE(fileMenuTexts(*w).size(), 9);  // the designed items, no recent entry
}

void SettingsFilesTest::vanishedFileShowsBothBoxes() {
    const QString path = filePath(QStringLiteral("gone.zrs"));
    // The file is a good one, so the boxes below come from its absence and not from its contents.
    QVERIFY(writeFileBytes(path, settingsFileOf('3', patterned(1))));
    auto w = freshWindow();
    const SettingsBlock before = w->settings();
    MessageLog log;
    DialogScript dialogs;
    // Chosen while it existed, removed before it could be read.
    dialogs.then([path](QDialog* dialog) {
        chooseFile(path)(dialog);
        QFile::remove(path);
    });

    w->form()->mnuOpenFile->trigger();

    // The failed opening has its own box and caption. The load then ends like that of a damaged
    // file, with the second box under the window's title.
    QCOMPARE(log.texts(), (QStringList{kCannotOpen, kCorrupt}));
    QCOMPARE(log.records().at(0).caption, kLoadCaption);
    QCOMPARE(log.records().at(0).icon, MessageIcon::Error);
    QCOMPARE(log.records().at(0).owner, w.get());
    QCOMPARE(log.records().at(1).caption, w->windowTitle());
    QCOMPARE(log.records().at(1).icon, MessageIcon::Error);
    QCOMPARE(w->settings(), before);
    QCOMPARE(w->form()->StatusBar->panelText(1), kDefaultOrigin);
    QVERIFY(fileControllerOf(*w).recentFiles().entries().isEmpty());
}

// A file that ends before its kind's last byte is damaged, wherever it is cut: the
// window says so and nothing changes.
void SettingsFilesTest::cutFileIsDamaged_data() {
    QTest::addColumn<char>("kind");
    QTest::addColumn<int>("length");
    for (const char kind : {'1', '2', '3'}) {
        // Taken from the builder, so the rows follow a change in the section sizes. Lengths run
        // from the bare header to one byte short: 14 rows for kind 1, 38 for kind 2 and 50 for
        // kind 3.
        const int whole = int(settingsFileOf(kind, patterned(5)).size());
        for (int length = 3; length < whole; ++length)
            QTest::addRow("kind %c, %d of %d", kind, length, whole) << kind << length;
    }
}

void SettingsFilesTest::cutFileIsDamaged() {
    QFETCH(char, kind);
    QFETCH(int, length);
    const QString path = filePath(QStringLiteral("short.zrs"));
    // left() keeps the header and the first bytes as they were, so the kind is still valid and the
    // missing end is the one thing wrong.
    QVERIFY(writeFileBytes(path, settingsFileOf(kind, patterned(5)).left(length)));
    auto w = window(0x0401, richBlock(kTimeOnlyBit));
    const SettingsBlock before = w->settings();
    const QStringList shownBefore = shownFields(*w);
    const QString originBefore = w->form()->StatusBar->panelText(1);
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(log.texts(), QStringList{kCorrupt});
    // The whole block is compared because a load that copied section by section would already have
    // changed the first ones before it met the end.
    QCOMPARE(w->settings(), before);
    QCOMPARE(shownFields(*w), shownBefore);
    QCOMPARE(w->form()->StatusBar->panelText(1), originBefore);
    QVERIFY(fileControllerOf(*w).recentFiles().entries().isEmpty());
}

void SettingsFilesTest::bytesAfterTheLastSectionAreIgnored() {
    const SettingsBlock source = patterned(5);
    QByteArray content = settingsFileOf('3', source);
    // The 53 bytes stay, but the header now says kind 1, which ends at byte 17. The other 36 bytes
    // are good values for the later sections, so a load that took them would be noticed.
    content[2] = '1';  // a tariff file followed by bytes of no section
    const QString path = filePath(QStringLiteral("long.zrs"));
    QVERIFY(writeFileBytes(path, content));
    // 1.8 uses the layout of a kind 1 file, so the load goes straight through without a transfer
    // preview.
    auto w = window(0x0108, richBlock(0));
    const SettingsBlock before = w->settings();
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(log.count(), 0);
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из long.zrs"));
    for (int i = 0; i < kBlockSize; ++i) {
        // The patterned bytes may reach the tariff section alone; the rest must be what the window
        // held before.
        const uint8_t expected = inside(i, {Regions::Tariff}) ? source.u8(i) : before.u8(i);
        QVERIFY2(w->settings().u8(i) == expected, qPrintable(QStringLiteral("byte %1").arg(i)));
    }
    QVERIFY(recentMenuItem(*w, 1));
}

void SettingsFilesTest::unknownFirmwareIsTakenFromTheKind_data() {
    QTest::addColumn<char>("kind");
    QTest::addColumn<int>("assumed");
    QTest::addColumn<bool>("travelPoints");
    QTest::addColumn<bool>("currencyChoice");
    // The expected version decides which parts of the form show. With kind 1 the city and country
    // group is visible in place of the travel points, and just kind 3 lets the currency be chosen.
    QTest::newRow("kind 1") << '1' << 0x0108 << false << false;
    QTest::newRow("kind 2") << '2' << 0x0206 << true << false;
    QTest::newRow("kind 3") << '3' << 0x0401 << true << true;
}

void SettingsFilesTest::unknownFirmwareIsTakenFromTheKind() {
    QFETCH(char, kind);
    QFETCH(int, assumed);
    QFETCH(bool, travelPoints);
    QFETCH(bool, currencyChoice);
    SettingsBlock source = richBlock(0);
    // 37 makes the reading visible: the kind 1 form shows it as 37 in the city price, while 2.6
    // shows the same bytes as 3,7 in the first travel row.
    source.setU16(Field::BasePrice, 37);
    const QString path = filePath(QStringLiteral("unknown.zrs"));
    QVERIFY(writeFileBytes(path, settingsFileOf(kind, source)));
    auto w = freshWindow();
    w->state().FwVersion = 0;  // a bring-up that found no valid version leaves it so
    MessageLog log;
    DialogScript dialogs;
    dialogs.then(chooseFile(path));

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(log.count(), 0);
    QCOMPARE(w->state().FwVersion, uint16_t(assumed));
    const Ui::TForm1* ui = w->form();
    QCOMPARE(ui->pnlTravelPoints->isVisible(), travelPoints);
    QCOMPARE(ui->grpGorzag->isVisible(), !travelPoints);
    QCOMPARE(ui->comboCurrency->isEnabled(), currencyChoice);
    // Of the three assumed versions, 0x0401 alone is 2.7 or later, so the resolution can be chosen
    // for kind 3 only.
    QCOMPARE(ui->radioTarifResolution->isEnabled(), assumed >= 0x0207);
    if (travelPoints) {
        // Keeps the first two columns, number and start distance. The price is left out because
        // its text depends on the resolution; the 2.6 case checks it below.
        QCOMPARE(gridRows(*w).first().section(QLatin1Char('|'), 0, 1), QStringLiteral("1|0,0"));
    } else {
        QCOMPARE(ui->editPriceGorod->text(), QStringLiteral("37"));
    }
    if (assumed == 0x0206) {
        QCOMPARE(ui->radioTarifResolution->itemIndex(), 0);  // 2.6 counts in tenths only
        QVERIFY(!ui->groupTimePrice->isVisible());
        QCOMPARE(gridRows(*w).first(), QStringLiteral("1|0,0|3,7"));
    }
}

// A tariff file (1.1-2.4) on a 4.1 window: its bytes never reach the block. "Отмена"
// changes nothing; "Перенести" carries its values by meaning and leaves out the legacy
// price per km, whose bytes the current layout reads as the first travel price.
void SettingsFilesTest::tariffFileIsCarriedNotCopied_data() {
    QTest::addColumn<bool>("carry");
    QTest::newRow("Отмена") << false;
    QTest::newRow("Перенести") << true;
}

void SettingsFilesTest::tariffFileIsCarriedNotCopied() {
    QFETCH(bool, carry);
    // The other bytes are patterned, so if the section were copied as it is, fields that the
    // checks below expect to be unchanged would get foreign values.
    SettingsBlock source = patterned(9);
    SetImpulsesPerKm(source, 4321);
    source.setU16(Field::WaitPrice, 7);  // 3,5 per minute in halves (1.8-2.4)
    source.setU16(Field::BasePrice, 55);
    const QString path = filePath(QStringLiteral("tariff.zrs"));
    QVERIFY(writeFileBytes(path, settingsFileOf('1', source)));
    auto w = window(0x0401, richBlock(kTimeOnlyBit));
    const SettingsBlock before = w->settings();
    const QStringList shownBefore = shownFields(*w);
    const QStringList gridBefore = gridRows(*w);
    MessageLog log;
    DialogScript dialogs;
    QString caption;
    dialogs.then(chooseFile(path));
    // The second step answers the transfer preview, which comes after the file dialog. The caption
    // is stored here and compared later, when the dialog has closed.
    dialogs.then([carry, &caption](QDialog* dialog) {
        caption = dialog->windowTitle();
        const char* button = carry ? "btnConvert" : "btnCancel";
        dialog->findChild<QPushButton*>(QLatin1String(button))->click();
    });

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(caption, QStringLiteral("Перенос настроек"));
    QCOMPARE(log.count(), 0);
    QCOMPARE(w->state().FwVersion, uint16_t(0x0401));
    // This and the next checks hold for both answers: even a carried tariff file leaves the travel
    // grid and the time-only choice as they were.
    QCOMPARE(gridRows(*w), gridBefore);
    QVERIFY(w->form()->pnlTravelPoints->isVisible());
    QVERIFY(w->form()->radioTimeOnly->isChecked());
    if (!carry) {
        QCOMPARE(w->settings(), before);
        QCOMPARE(shownFields(*w), shownBefore);
        QVERIFY(fileControllerOf(*w).recentFiles().entries().isEmpty());
        return;
    }
    QCOMPARE(w->form()->editCount->text(), QStringLiteral("4321"));
    QCOMPARE(w->form()->editPriceWait->text(), QStringLiteral("3,5"));
    // 7 halves are 3,5 per minute, and 4.1 counts in tenths, so the block must hold 35. A plain
    // copy would have left 7, read as 0,7.
    QCOMPARE(w->settings().u16(Field::WaitPrice), uint16_t(35));
    // The file's 55 is a price per km in the old layout and is left out; the window keeps its own
    // value.
    QCOMPARE(w->settings().u16(Field::BasePrice), before.u16(Field::BasePrice));
    for (const Region& kept : {Regions::Option, Regions::TravelPoints, Regions::Extra})
        QCOMPARE(w->settings().region(kept), before.region(kept));
    QVERIFY(recentMenuItem(*w, 1));
}

// A kind 2 file does not say whether 2.5-2.6 (prices always in tenths) or 2.7-2.9 (by
// its resolution bit) saved it; on a 2.9 the two read its prices ten times apart, so the
// transfer preview asks, both choices named: a 2.5 file's 12,5 and 15,0 руб./км stay so,
// never 125 and 150. Read as 2.7-2.9, its bytes are taken as the window always did.
void SettingsFilesTest::kindTwoFileAsksItsLayout_data() {
    QTest::addColumn<int>("choice");
    // The same stored 125 and 150 give 12,5 and 15,0 when read as tenths, and 125 and 150 when the
    // file's cleared resolution bit is followed.
    QTest::addColumn<QStringList>("grid");
    QTest::newRow("2.5-2.6") << 0 << QStringList{"1|0,0|12,5", "2|3,0|15,0"};
    QTest::newRow("2.7-2.9") << 1 << QStringList{"1|0,0|125", "2|3,0|150"};
}

void SettingsFilesTest::kindTwoFileAsksItsLayout() {
    QFETCH(int, choice);
    QFETCH(QStringList, grid);
    SettingsBlock source = currentBlock();
    source.setU8(Field::OptionFlags, 0);  // 2.5 writes no resolution bit
    source.setU16(Field::BasePrice, 125);
    // A start distance of 30 is shown as 3,0 with either choice; just the prices depend on the
    // layout.
    source.setU16(travelStartDistOffset(0), 30);
    source.setU16(travelPriceOffset(0), 150);
    // A zero start distance leaves this travel point unused. The check at the end expects an empty
    // third row, "||", for it.
    source.setU16(travelStartDistOffset(1), 0);
    const QString path = filePath(QStringLiteral("old25.zrs"));
    QVERIFY(writeFileBytes(path, settingsFileOf('2', source)));
    SettingsBlock memory = currentBlock();
    memory.setU8(Field::OptionFlags, 0);  // the 2.9 counts in whole units
    auto w = window(0x0209, memory);
    MessageLog log;
    DialogScript dialogs;
    QStringList offered;
    dialogs.then(chooseFile(path));
    dialogs.then([&offered, choice](QDialog* dialog) {
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboFileFirmware"));
        QVERIFY(combo);
        // The choices are collected while the preview is open, and compared after the load, when
        // the dialog may be gone.
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        combo->setCurrentIndex(choice);
        dialog->findChild<QPushButton*>(QStringLiteral("btnConvert"))->click();
    });

    w->form()->mnuOpenFile->trigger();

    QCOMPARE(offered, (QStringList{QStringLiteral("2.5–2.6 (цены в десятых)"),
                                   QStringLiteral("2.7–2.9 (точность из файла)")}));
    QCOMPARE(log.count(), 0);
    QCOMPARE(w->state().FwVersion, uint16_t(0x0209));
    QCOMPARE(gridRows(*w).mid(0, 3), grid + QStringList{QStringLiteral("||")});
}

void SettingsFilesTest::cancelledDialogChangesNothing_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

void SettingsFilesTest::cancelledDialogChangesNothing() {
    QFETCH(bool, save);
    const QString path = filePath(QStringLiteral("chosen.zrs"));
    // Opening needs a file that exists. For saving the name must stay free, so that a file written
    // in spite of the cancel shows up in the listing.
    if (!save) QVERIFY(writeFileBytes(path, settingsFileOf('3', patterned(3))));
    const QStringList entriesBefore = entriesOf(m_files->path());
    auto w = freshWindow();
    // An edit that was not saved: it has to stay in the box after the cancel and must not have got
    // into the block.
    w->form()->editPriceWait->setText(QStringLiteral("6,6"));
    const SettingsBlock before = w->settings();
    const QStringList shownBefore = shownFields(*w);
    MessageLog log;
    DialogScript dialogs;
    dialogs.then([path](QDialog* dialog) {
        // The name is selected before the dialog is rejected, so a window that used the selection
        // without looking at the dialog's result would be caught.
        qobject_cast<QFileDialog*>(dialog)->selectFile(path);
        dialog->reject();
    });

    (save ? w->form()->mnuSaveFile : w->form()->mnuOpenFile)->trigger();

    QCOMPARE(dialogs.runs(), 1);
    QCOMPARE(log.count(), 0);
    QCOMPARE(w->settings(), before);
    QCOMPARE(shownFields(*w), shownBefore);
    QCOMPARE(w->form()->StatusBar->panelText(1), kDefaultOrigin);
    QCOMPARE(entriesOf(m_files->path()), entriesBefore);
    QCOMPARE(fileMenuTexts(*w).size(), 9);  // the designed items, no recent entry
}

// No file dialog exists until the File menu asks for one, and none stays after its use:
// a dialog watches and scans its folder, which a busy working folder makes costly.
void SettingsFilesTest::dialogsAreBuiltAtUseAndDropped() {
    auto w = freshWindow();
    QVERIFY(w->findChildren<QFileDialog*>().isEmpty());
    DialogScript dialogs;
    QStringList titles;
    for (int i = 0; i < 2; ++i) {
        // The same step twice, one for the open dialog and one for the save dialog. The order of
        // the titles shows which came first.
        dialogs.then([&titles](QDialog* dialog) {
            titles << dialog->windowTitle();
            dialog->reject();
        });
    }
    w->form()->mnuOpenFile->trigger();
    // The dialog may be deleted a little after the menu action returns, so its end is waited for
    // with the event loop running.
    QTRY_VERIFY_WITH_TIMEOUT(w->findChildren<QFileDialog*>().isEmpty(), 10000);
    w->form()->mnuSaveFile->trigger();
    QCOMPARE(titles, QStringList({QStringLiteral("Загрузить настройки из файла"),
                                  QStringLiteral("Сохранить настройки в файл")}));
    QTRY_VERIFY_WITH_TIMEOUT(w->findChildren<QFileDialog*>().isEmpty(), 10000);
}

// The dialogs open in the user's documents (the home folder when there is none), then in
// the folder of the last file chosen, and in a new session in the newest recent file's.
void SettingsFilesTest::dialogsOpenInTheLastFolder() {
    const QString file = filePath(QStringLiteral("fleet.zrs"));
    QVERIFY(writeFileBytes(file, settingsFileOf('3', patterned(5))));
    QStringList folders;
    auto record = [&folders](QDialog* dialog) {
        const QDir folder = qobject_cast<QFileDialog*>(dialog)->directory();
        // Links in the path are resolved, as for the expected folders below. Otherwise a temporary
        // or home folder reached through a link would compare as different.
        folders << QFileInfo(folder.absolutePath()).canonicalFilePath();
    };
    DialogScript dialogs;
    // Three steps for three menu actions: an open that is cancelled, an open that loads the file,
    // and a save that is cancelled.
    dialogs.then([&](QDialog* dialog) {
        record(dialog);
        dialog->reject();
    });
    dialogs.then([&](QDialog* dialog) {
        record(dialog);
        chooseFile(file)(dialog);
    });
    dialogs.then([&](QDialog* dialog) {
        record(dialog);
        dialog->reject();
    });
    MessageLog log;
    auto w = freshWindow();
    w->form()->mnuOpenFile->trigger();
    w->form()->mnuOpenFile->trigger();
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из fleet.zrs"));
    w->form()->mnuSaveFile->trigger();
    QCOMPARE(log.count(), 0);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected start follows the rule above: the documents folder if it exists on this
    // machine, else the home folder.
    const QString start =
        QFileInfo(QFileInfo(documents).isDir() ? documents : QDir::homePath()).canonicalFilePath();
    const QString chosen = QFileInfo(m_files->path()).canonicalFilePath();
    // The second dialog opens in the start folder again, so a cancelled dialog is not remembered.
    // The third shows that saving and opening share the last folder.
    QCOMPARE(folders, QStringList({start, start, chosen}));

    w->close();  // the recent files go to the preferences file
    // The first window is destroyed before the next one is made, so what the new window knows must
    // come from the preferences file they share.
    w.reset();
    auto next = freshWindow();
    // The same script gets a fourth step. `folders` goes on growing, so the new session's folder
    // is its fourth entry.
    dialogs.then([&](QDialog* dialog) {
        record(dialog);
        dialog->reject();
    });
    next->form()->mnuSaveFile->trigger();
    QCOMPARE(folders.size(), 4);
    QCOMPARE(folders.last(), chosen);
}

QTEST_MAIN(SettingsFilesTest)
#include "tst_settingsfiles.moc"
