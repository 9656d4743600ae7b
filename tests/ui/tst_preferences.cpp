// The preferences file as the window keeps it: its text at the first start, what the
// next start reads back, the folder it lies in, writes that fail, and the recent-files
// entries of the File menu (order, cap, duplicates, clicks on good, gone and foreign
// files).

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "ui/devicecontroller.h"
#include "ui/filecontroller.h"
#include "ui/historylocationdialog.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

const QString kPreferencesName = QStringLiteral("zr-58e_st.ini");
const QString kWriteError = QStringLiteral("Ошибка сохранения параметров программы");
const QString kCannotOpen = QStringLiteral("Не удалось открыть файл");
// A recent entry whose file is no settings file any more.
QString damagedRecentText(const QString& path) {
    return QStringLiteral("Файл %1 поврежден, он убран из списка последних файлов")
        .arg(QDir::toNativeSeparators(path));
}
const QStringList kDesignedItems{QStringLiteral("Загрузить настройки из файла"),
                                 QStringLiteral("Сохранить настройки в файл"),
                                 QStringLiteral("История настроек..."),
                                 QStringLiteral("Папка истории настроек..."),
                                 QStringLiteral("Техник и мастерская..."),
                                 QStringLiteral("Сравнить с файлом..."),
                                 QStringLiteral("Сохранить лист настроек (PDF)..."),
                                 QStringLiteral("-"),
                                 QStringLiteral("Выход")};

// Builds the whole file as the tests expect it for a new file: three settings, a blank line, then
// recent keys 1 to 7. All seven keys are written even when there are fewer paths.
QString preferencesFileText(int cntMode, int lang, int isOnes, const QStringList& recent = {}) {
    QString text = QStringLiteral("[settings]\ncnt_mode=%1\nlang=%2\nis_ones=%3\n\n[recent]\n")
                       .arg(cntMode)
                       .arg(lang)
                       .arg(isOnes);
    // value() gives an empty string past the end of the list, so two paths yield "1=..." and
    // "2=..." and then "3=" to "7=". The path is substituted last, so a percent sign in it is not
    // taken for a marker.
    for (int k = 1; k <= 7; ++k) text += QStringLiteral("%1=%2\n").arg(k).arg(recent.value(k - 1));
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));  // a new file's line ends there
#endif
    return text;
}

// The File menu as expected: designed items, a separator and "&N path" entries.
QStringList menuWith(const QList<QPair<int, QString>>& entries) {
    // The digits are passed in rather than counted, because removing an entry leaves a gap in the
    // numbering. With no entries the result still ends in a separator; a menu that never had an
    // entry is compared with kDesignedItems instead.
    QStringList texts = kDesignedItems;
    texts << QStringLiteral("-");
    for (const auto& [digit, path] : entries)
        texts << QStringLiteral("&%1 %2").arg(digit).arg(path);
    return texts;
}

// Pairs the paths with 1, 2, 3 and so on, for menus without a gap in their numbering.
QList<QPair<int, QString>> numbered(const QStringList& paths) {
    QList<QPair<int, QString>> entries;
    for (int i = 0; i < paths.size(); ++i) entries.append({i + 1, paths[i]});
    return entries;
}

// Loads path through "Загрузить настройки из файла" and its dialog.
void openThroughMenu(TForm1& window, const QString& path) {
    // The answer is queued before the trigger, because trigger() runs the connected slots before
    // it returns and the dialog opens inside that call.
    DialogScript dialogs;
    dialogs.then(chooseFile(path));
    window.form()->mnuOpenFile->trigger();
}

// A 4.1 block in tenths, as the window starts, so that loading it keeps the resolution.
SettingsBlock pricedBlock(uint16_t basePrice) {
    // The price is in tenths: basePrice 30 is expected in editPriceWait as "3,0".
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, basePrice);
    block.setU8(Field::OptionFlags, kTenthsResolutionBit);
    for (int offset :
         {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff})
        block.setU8(offset, 100);
    return block;
}

}  // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test. Expected texts such as "1,00" and "3,0" are written with a
    // decimal comma.
    void initTestCase() { useRussianNumbers(); }
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // one around each row, so no row sees files left by another.
    void init();
    void cleanup();

    void firstStartWritesTheWindow();
    void nextStartReadsItBack();
    void recentKeysFillTheMenu_data();
    void recentKeysFillTheMenu();
    void folderFollowsTheConfigurationHome();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void unreadableFileIsReportedOnceAndKept();
    void windowsFileIsReadAndKeptInItsForm();

    void openedFilesGoOnTop();
    void ninthFileDropsTheOldest();
    void reopenedFileMovesToTop();
    void longerPathWithTheSameStartIsReplaced();
    void clickOnGoodFileLoadsInPlace();
    void forcedResolutionIsNotKept_data();
    void forcedResolutionIsNotKept();
    void clickOnGoneFileRemovesIt();
    void clickOnForeignFileRemovesItSayingSo();
    void clickOnCutFileRemovesItSayingSo();
    void recentFileOfAnotherGenerationIsPreviewed();
    void ampersandInPathIsShownAndKept();
    void historyFolderChosenAndKept();
    void historyServerChosenAndKept();

private:
    QString preferencesPath() const { return m_preferences->filePath(kPreferencesName); }
    QString preferencesText() const { return QString::fromUtf8(readFileBytes(preferencesPath())); }
    // Its lines, whichever line end the system writes.
    QStringList preferencesLines() const {
        return preferencesText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    }
    std::unique_ptr<TForm1> window() { return openWindowIn(m_preferences->path()); }
    // Settings files 1.zrs .. n.zrs, each with its own base price (10 * k).
    QStringList makeFiles(int n);

    // Optionals, so that each test can build its folders anew; QTemporaryDir cannot be copied, and
    // its destructor deletes the folder with its contents.
    std::optional<QTemporaryDir> m_preferences;
    std::optional<QTemporaryDir> m_files;
};

void PreferencesTest::init() {
    m_preferences.emplace();
    m_files.emplace();
    QVERIFY(m_preferences->isValid());
    QVERIFY(m_files->isValid());
}

void PreferencesTest::cleanup() {
    // The windows are locals of the test functions, so they are already destroyed when their
    // folders go.
    m_files.reset();
    m_preferences.reset();
}

// Index and name differ by one: files[0] is 1.zrs with base price 10, files[2] is 3.zrs with 30.
// The distinct prices show which file was loaded. If a write fails the result is an empty list,
// not a partial one.
QStringList PreferencesTest::makeFiles(int n) {
    QStringList paths;
    for (int k = 1; k <= n; ++k) {
        const QString path = m_files->filePath(QStringLiteral("%1.zrs").arg(k));
        if (!writeFileBytes(path, settingsFileOf('3', pricedBlock(uint16_t(10 * k))))) return {};
        paths << path;
    }
    return paths;
}

void PreferencesTest::firstStartWritesTheWindow() {
    // The file has to be absent first, or the text compared below would not prove that this start
    // wrote it.
    QVERIFY(!QFileInfo::exists(preferencesPath()));
    MessageLog log;
    auto w = openWindowIn(m_preferences->path(), false);
    QCOMPARE(log.count(), 0);
    QCOMPARE(fileControllerOf(*w).preferencesPath(), preferencesPath());
    // Compared while the window is still open, so the file must have been written at the start and
    // not at the close.
    QCOMPARE(preferencesText(), preferencesFileText(0, 0, 0));
    QCOMPARE(fileMenuTexts(*w), kDesignedItems);  // no separator without an entry
}

void PreferencesTest::nextStartReadsItBack() {
    const QStringList files = makeFiles(2);
    {
        MessageLog answers;  // the choices are pending edits: closing asks, Ok does not save
        auto first = window();
        // Opened in reverse, because the latest file goes on top: files[1] and then files[0] gives
        // the menu order files[0], files[1], the same as the list.
        openThroughMenu(*first, files[1]);
        openThroughMenu(*first, files[0]);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it itself.
        first->form()->comboCurrency->setCurrentIndex(1);
        Q_EMIT first->form()->comboCurrency->activated(1);
        first->form()->radioTimeOnly->setChecked(true);
        first->form()->radioTarifResolution->setItemIndex(1);
        QVERIFY(first->close());
    }
    const QString written = preferencesText();
    // All three settings differ from the 0, 0, 0 of a first start, so a value that was not saved
    // would show up here.
    QCOMPARE(written, preferencesFileText(1, 1, 1, files));
    // A fresh log, so that the zero below counts only what the second start reports.
    MessageLog log;

    auto next = window();

    QCOMPARE(log.count(), 0);
    QCOMPARE(next->form()->comboCurrency->currentIndex(), 1);
    QCOMPARE(next->state().CurrencyUnit, QStringLiteral("тенге"));
    QVERIFY(next->form()->radioTimeOnly->isChecked());
    QVERIFY(next->state().IsOnes);
    QCOMPARE(next->form()->radioTarifResolution->itemIndex(), 1);
    QCOMPARE(fileMenuTexts(*next), menuWith(numbered(files)));
    QCOMPARE(preferencesText(), written);  // reading leaves the file as it was
}

void PreferencesTest::recentKeysFillTheMenu_data() {
    QTest::addColumn<QStringList>("keys");  // values of recent 1..7
    QTest::addColumn<QStringList>("shown");
    const QStringList seven{"/a/1.zrs", "/a/2.zrs", "/a/3.zrs", "/a/4.zrs",
                            "/a/5.zrs", "/a/6.zrs", "/a/7.zrs"};
    QTest::newRow("seven") << seven << seven;
    // Empty keys leave no holes: the paths from keys 2 and 5 appear as &1 and &2, and the close
    // writes them back under keys 1 and 2 with 3 to 7 empty.
    QTest::newRow("gaps") << QStringList{"", "/b/x.zrs", "", "", "/b/y.zrs", "", ""}
                          << QStringList{"/b/x.zrs", "/b/y.zrs"};
    QTest::newRow("none") << QStringList(7, QString()) << QStringList();
    // The same path under two keys gives one entry, and the file is left with key 1 alone filled.
    QTest::newRow("twice the same")
        << QStringList{"/c/d.zrs", "/c/d.zrs", "", "", "", "", ""} << QStringList{"/c/d.zrs"};
    // Backslash and comma have a special meaning in some INI readers, QSettings among them; here
    // both must come through reading and writing untouched.
    QTest::newRow("backslashes and commas")
        << QStringList{"C:\\Мои файлы\\a,b.zrs", "", "", "", "", "", ""}
        << QStringList{"C:\\Мои файлы\\a,b.zrs"};
}

void PreferencesTest::recentKeysFillTheMenu() {
    QFETCH(QStringList, keys);
    QFETCH(QStringList, shown);
    // Written before the window is created, since the preferences are read at the start.
    QVERIFY(writeFileBytes(preferencesPath(), preferencesFileText(0, 0, 0, keys).toUtf8()));

    auto w = window();

    // A separate case, because menuWith() adds the separator even for an empty list, while a start
    // without recent files shows none.
    if (shown.isEmpty()) {
        QCOMPARE(fileMenuTexts(*w), kDesignedItems);
    } else {
        QCOMPARE(fileMenuTexts(*w), menuWith(numbered(shown)));
    }
    // Written back unchanged at the close, apart from the entries merged away.
    QVERIFY(w->close());
    QCOMPARE(preferencesText(), preferencesFileText(0, 0, 0, shown));
}

#ifdef Q_OS_LINUX
void PreferencesTest::folderFollowsTheConfigurationHome() {
    // qgetenv() returns a null array for a variable that is not set and an empty one for a
    // variable set to nothing; the restore below depends on that difference.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    const QString config = m_files->filePath(QStringLiteral("config"));
    const QString home = m_files->filePath(QStringLiteral("home"));
    // Only the home folder is made in advance. The "config" folder does not exist yet, so the
    // window has to create it before it can write there.
    QVERIFY(QDir().mkpath(home));

    // The user's folder, as the environment names it.
    WindowOptions options = testWindowOptions();
    // With no folder given in the options, the window takes it from the environment.
    options.preferencesFolder.clear();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    auto inConfig = std::make_unique<TForm1>(options);
    // Without XDG_CONFIG_HOME the folder is .config under HOME, so the second window must end up
    // there.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    auto inHome = std::make_unique<TForm1>(options);
    // The environment belongs to the whole process and a failed QCOMPARE returns at once, so both
    // variables are put back before the first comparison. XDG_CONFIG_HOME stays unset if it was
    // unset at the beginning.
    qputenv("HOME", savedHome);
    if (!savedConfig.isNull()) qputenv("XDG_CONFIG_HOME", savedConfig);

    QCOMPARE(fileControllerOf(*inConfig).preferencesPath(),
             config + QStringLiteral("/zr-58e_st.ini"));
    QCOMPARE(readFileBytes(config + QStringLiteral("/zr-58e_st.ini")),
             preferencesFileText(0, 0, 0).toUtf8());
    QCOMPARE(fileControllerOf(*inHome).preferencesPath(),
             home + QStringLiteral("/.config/zr-58e_st.ini"));
    QVERIFY(QFileInfo(home + QStringLiteral("/.config/zr-58e_st.ini")).isFile());
}
#else
// The slot is declared on every platform and so needs a body; the skip is shown in the test
// report.
void PreferencesTest::folderFollowsTheConfigurationHome() { QSKIP("Linux folders only"); }
#endif

void PreferencesTest::failedWriteIsReported_data() {
    // In the "first start" row the write fails both at the start and at the close; in the "close"
    // row the start succeeds and only the close fails.
    QTest::addColumn<bool>("atStart");
    QTest::newRow("first start") << true;
    QTest::newRow("close") << false;
}

void PreferencesTest::failedWriteIsReported() {
    QFETCH(bool, atStart);
    // A folder in the file's place: the file can be neither read nor written.
    if (atStart) QVERIFY(QDir(m_preferences->path()).mkdir(kPreferencesName));
    MessageLog log;
    auto w = window();
    if (!atStart) {
        // The start has written its file without a message, so the error checked later can come
        // only from the close.
        QCOMPARE(log.count(), 0);
        // The file has to go first, since a folder cannot be made where a file of that name
        // exists.
        QVERIFY(QFile::remove(preferencesPath()));
        QVERIFY(QDir(m_preferences->path()).mkdir(kPreferencesName));
    }
    if (atStart) {
        QCOMPARE(log.texts(), QStringList{kWriteError});
        // Start-up went on.
        QCOMPARE(gridRows(*w).first(), QStringLiteral("1|0,0|10,0"));
        QCOMPARE(w->form()->editZagDistKoeff->text(), QStringLiteral("1,00"));
        // Cleared so that the single error expected after close() is a second report, made by the
        // close itself.
        log.clear();
    }

    QVERIFY(w->close());

    QCOMPARE(log.texts(), QStringList{kWriteError});
    QCOMPARE(log.last().caption, w->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    // A failed write does not keep the window open.
    QVERIFY(!w->isVisible());
    QVERIFY(QFileInfo(preferencesPath()).isDir());
}

// Preferences the program cannot read: start-up says so once and goes on with the
// defaults; the close leaves the file as it was and says nothing more.
void PreferencesTest::unreadableFileIsReportedOnceAndKept() {
    // The length is passed because the text is full of zero bytes, at which a plain C string would
    // end. It is 33: a 2-byte mark, 15 whole two-byte characters and one lone byte, so the last
    // character is cut in half. The literal is split before the 1 because "\01" would be read as
    // one octal escape.
    QByteArray bytes(
        "\xFF\xFE[\0s\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0l\0=\0"
        "1\0\r",
        33);
    QVERIFY(writeFileBytes(preferencesPath(), bytes));
    MessageLog log;
    auto w = window();

    QCOMPARE(log.texts(),
             QStringList{QStringLiteral("Не удалось прочитать файл параметров программы %1.\n"
                                        "Взяты значения по умолчанию, файл оставлен без изменений.")
                             .arg(QDir::toNativeSeparators(preferencesPath()))});
    QCOMPARE(log.last().caption, w->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Warning);
    QCOMPARE(w->form()->radioTarifResolution->itemIndex(), 0);
    QCOMPARE(gridRows(*w).first(), QStringLiteral("1|0,0|10,0"));
    QCOMPARE(w->form()->editZagDistKoeff->text(), QStringLiteral("1,00"));
    QCOMPARE(fileMenuTexts(*w), kDesignedItems);

    // Changes a value that a normal close would save, so the byte comparison at the end shows that
    // the file was really left alone.
    w->form()->radioTarifResolution->setItemIndex(1);
    QVERIFY(w->close());
    QCOMPARE(log.count(), 2);  // and the question about the pending edit, answered Ok
    QCOMPARE(log.last().text, QStringLiteral("Сохранить изменения в таксометр?"));
    QCOMPARE(readFileBytes(preferencesPath()), bytes);
}

// A file the Windows program wrote in UTF-16 is read at start and written back in UTF-16
// with its mark and its CR LF lines at the close.
void PreferencesTest::windowsFileIsReadAndKeptInItsForm() {
    // Differs on purpose from the layout of a new file: no blank line before [recent], and only
    // key 1 present. A file rebuilt from scratch would therefore not match at the end.
    const QString text =
        QStringLiteral("[settings]\r\ncnt_mode=1\r\nlang=1\r\nis_ones=1\r\n[recent]\r\n1=%1\r\n");
    const QStringList files = makeFiles(1);
    // Puts the mark first and then each 16-bit unit with its low byte first, spelled out by hand
    // so that the result does not depend on the byte order of the machine.
    auto utf16 = [](const QString& t) {
        QByteArray bytes("\xFF\xFE", 2);
        for (const QChar c : t)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    };
    QVERIFY(writeFileBytes(preferencesPath(), utf16(text.arg(files[0]))));
    MessageLog log;
    auto w = window();

    QCOMPARE(log.count(), 0);
    QVERIFY(w->form()->radioTimeOnly->isChecked());
    QCOMPARE(w->form()->comboCurrency->currentIndex(), 1);
    QVERIFY(w->state().IsOnes);
    QCOMPARE(fileMenuTexts(*w), menuWith(numbered(files)));

    QVERIFY(w->close());
    // Its lines as they were; the recent keys it lacked at the end of their section.
    const QString written =
        text.arg(files[0]) + QStringLiteral("2=\r\n3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n");
    QCOMPARE(readFileBytes(preferencesPath()), utf16(written));
}

void PreferencesTest::openedFilesGoOnTop() {
    const QStringList files = makeFiles(8);
    auto w = window();
    MessageLog log;

    for (const QString& path : files) openThroughMenu(*w, path);

    QCOMPARE(log.count(), 0);
    QStringList newestFirst(files.crbegin(), files.crend());
    QCOMPARE(fileMenuTexts(*w), menuWith(numbered(newestFirst)));
    // The separator comes right after "Выход".
    const QList<QAction*> items = w->form()->mnuFile->actions();
    QCOMPARE(items.at(8), w->form()->N7);
    QVERIFY(items.at(9)->isSeparator());
    // The menu keeps eight, the file seven.
    QVERIFY(w->close());
    QCOMPARE(preferencesText(), preferencesFileText(0, 0, 0, newestFirst.mid(0, 7)));
}

void PreferencesTest::ninthFileDropsTheOldest() {
    const QStringList files = makeFiles(9);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);

    QStringList newestFirst(files.crbegin(), files.crend());
    newestFirst.removeLast();  // 1.zrs fell off the end
    QCOMPARE(fileMenuTexts(*w), menuWith(numbered(newestFirst)));
    // Checks the list behind the menu as well: it is cut to eight, not merely shown that way.
    QCOMPARE(fileControllerOf(*w).recentFiles().entries().size(), 8);
}

void PreferencesTest::reopenedFileMovesToTop() {
    const QStringList files = makeFiles(4);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);

    openThroughMenu(*w, files[1]);

    // The four openings gave 4, 3, 2, 1. Opening 2.zrs again takes it out of third place and puts
    // it first: 2, 4, 3, 1, still four entries.
    QCOMPARE(fileMenuTexts(*w), menuWith(numbered({files[1], files[3], files[2], files[0]})));
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из 2.zrs"));
}

// "&1 /x/1.zrs.bak" contains "/x/1.zrs": the list keeps only the newer one.
void PreferencesTest::longerPathWithTheSameStartIsReplaced() {
    const QStringList files = makeFiles(2);
    const QString longer = files[0] + QStringLiteral(".bak");
    // A real copy, so that the longer name opens as a good settings file and gets its entry.
    QVERIFY(QFile::copy(files[0], longer));
    auto w = window();
    openThroughMenu(*w, longer);
    openThroughMenu(*w, files[1]);

    // The list is now 2.zrs, 1.zrs.bak. Adding 1.zrs drops the .bak entry although it is another
    // file, which leaves 1.zrs, 2.zrs.
    openThroughMenu(*w, files[0]);

    QCOMPARE(fileMenuTexts(*w), menuWith(numbered({files[0], files[1]})));
}

void PreferencesTest::clickOnGoodFileLoadsInPlace() {
    const QStringList files = makeFiles(3);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);
    const QStringList menu = fileMenuTexts(*w);
    QCOMPARE(w->form()->editPriceWait->text(), QStringLiteral("3,0"));
    w->form()->editCount->setText(QStringLiteral("1234"));
    QList<MessageRecord> boxes;
    setMessageInterceptor([&boxes](const MessageRecord& record) {
        boxes << record;
        return int(QMessageBox::Yes);
    });

    QAction* second = recentMenuItem(*w, 2);
    QVERIFY(second);
    QCOMPARE(second->text(), QStringLiteral("&2 ") + files[1]);
    second->trigger();
    setMessageInterceptor({});

    // The edit is replaced only once the technician agrees.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, MessageIcon::Question);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("2.zrs")), qPrintable(boxes.first().text));
    QCOMPARE(w->settings().u16(Field::BasePrice), uint16_t(20));
    QCOMPARE(w->form()->editCount->text(), QStringLiteral("6000"));  // shown from the file
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из 2.zrs"));
    QCOMPARE(fileMenuTexts(*w), menu);
}

// A firmware that forces the resolution (1.x whole units, 2.5 tenths) leaves the one the
// technician chose in the preferences: the next start without a taximeter shows the
// default travel price in that resolution, not in the forced one.
void PreferencesTest::forcedResolutionIsNotKept_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("firstRow");
    QTest::newRow("1.8 forces 1, tenths kept")
        << 0x0108 << int(kTenthsResolutionBit) << 0 << 0 << "1|0,0|10,0";
    QTest::newRow("2.5 forces 0,1, units kept")
        << 0x0205 << int(kTenthsResolutionBit) << 1 << 1 << "1|0,0|10";
    QTest::newRow("4.1 read in units: kept as read") << 0x0401 << 0 << 0 << 1 << "1|0,0|10";
}

void PreferencesTest::forcedResolutionIsNotKept() {
    QFETCH(int, fw);
    QFETCH(int, flags);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QString, firstRow);
    QVERIFY(writeFileBytes(preferencesPath(), preferencesFileText(0, 0, before).toUtf8()));
    {
        auto w = window();
        SettingsBlock block = currentBlock();
        block.setU8(Field::OptionFlags, uint8_t(flags));
        showBlock(*w, uint16_t(fw), block);
        QVERIFY(w->close());
    }
    QCOMPARE(preferencesText(), preferencesFileText(0, 0, after));
    auto next = window();
    QCOMPARE(next->form()->radioTarifResolution->itemIndex(), after);
    QCOMPARE(gridRows(*next).first(), firstRow);
}

void PreferencesTest::clickOnGoneFileRemovesIt() {
    const QStringList files = makeFiles(5);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);
    // &1 5.zrs, &2 4.zrs, &3 3.zrs, &4 2.zrs, &5 1.zrs
    QVERIFY(QFile::remove(files[2]));
    // A copy of the block, not a reference, so it keeps the values from before the click.
    const SettingsBlock before = w->settings();
    const QString origin = w->form()->StatusBar->panelText(1);
    MessageLog log;

    recentMenuItem(*w, 3)->trigger();

    QCOMPARE(log.texts(), QStringList{kCannotOpen});
    QCOMPARE(log.last().caption, QStringLiteral("Загрузка настроек таксометра из файла"));
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(w->settings(), before);
    QCOMPARE(w->form()->StatusBar->panelText(1), origin);
    // The remaining entries keep their digits, so there is a gap at 3 until the next file is
    // added.
    QCOMPARE(fileMenuTexts(*w),
             menuWith({{1, files[4]}, {2, files[3]}, {4, files[1]}, {5, files[0]}}));

    // The next addition numbers the entries again.
    openThroughMenu(*w, files[1]);
    // Before this opening the order was 5, 4, 2, 1. 2.zrs moves to the top, and the digits run
    // from 1 to 4 without the gap.
    QCOMPARE(fileMenuTexts(*w), menuWith(numbered({files[1], files[4], files[3], files[0]})));
}

// A file cut short since it was opened is damaged: its entry goes, saying so once, and
// nothing of it is loaded.
void PreferencesTest::clickOnCutFileRemovesItSayingSo() {
    const QStringList files = makeFiles(2);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);
    QFile file(files[0]);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QVERIFY(whole.size() > 30);
    QVERIFY(writeFileBytes(files[0], whole.left(30)));
    const SettingsBlock before = w->settings();
    const QString origin = w->form()->StatusBar->panelText(1);
    MessageLog log;

    recentMenuItem(*w, 2)->trigger();

    QCOMPARE(log.texts(), QStringList{damagedRecentText(files[0])});
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(w->settings(), before);
    QCOMPARE(w->form()->StatusBar->panelText(1), origin);
    QCOMPARE(fileMenuTexts(*w), menuWith({{1, files[1]}}));
}

// A recent entry of another firmware generation opens the transfer preview: "Отмена"
// changes nothing and the entry keeps its place; "Перенести" loads it as the menu does.
void PreferencesTest::recentFileOfAnotherGenerationIsPreviewed() {
    const QStringList files = makeFiles(2);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);
    SettingsBlock tariff = pricedBlock(10);
    // 4321 differs from the 6000 that the other files show, so editCount tells whether this file
    // was loaded.
    SetImpulsesPerKm(tariff, 4321);
    // Replaces 1.zrs on disk after it got its entry; the '1' in place of the '3' used by
    // makeFiles() is what brings up the preview.
    QVERIFY(writeFileBytes(files[0], settingsFileOf('1', tariff)));
    const SettingsBlock before = w->settings();
    const QStringList menu = fileMenuTexts(*w);
    MessageLog log;
    {
        // No step is queued here. The single run counted below proves that the preview did appear,
        // and the block ends this script before the next one starts.
        DialogScript dialogs;  // the preview is left with "Отмена"
        recentMenuItem(*w, 2)->trigger();
        QCOMPARE(dialogs.runs(), 1);
    }
    QCOMPARE(log.count(), 0);
    QCOMPARE(w->settings(), before);
    QCOMPARE(fileMenuTexts(*w), menu);

    DialogScript dialogs;
    // Presses the convert button of the preview, found by its object name.
    dialogs.then([](QDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnConvert"))->click();
    });
    recentMenuItem(*w, 2)->trigger();
    QCOMPARE(log.count(), 0);
    QCOMPARE(w->form()->editCount->text(), QStringLiteral("4321"));
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из 1.zrs"));
    // The entry keeps second place even when its file has been converted and loaded.
    QCOMPARE(fileMenuTexts(*w), menu);
}

void PreferencesTest::clickOnForeignFileRemovesItSayingSo() {
    QStringList files = makeFiles(3);
    auto w = window();
    for (const QString& path : files) openThroughMenu(*w, path);
    QVERIFY(writeFileBytes(files[0], "not a settings file"));
    const SettingsBlock before = w->settings();
    MessageLog log;

    recentMenuItem(*w, 3)->trigger();

    QCOMPARE(log.texts(), QStringList{damagedRecentText(files[0])});
    QCOMPARE(w->settings(), before);
    QCOMPARE(fileMenuTexts(*w), menuWith({{1, files[2]}, {2, files[1]}}));
    // The last entry gone leaves the separator in place.
    QVERIFY(QFile::remove(files[2]));
    QVERIFY(QFile::remove(files[1]));
    recentMenuItem(*w, 1)->trigger();
    recentMenuItem(*w, 2)->trigger();
    QCOMPARE(fileMenuTexts(*w), menuWith({}));
    QVERIFY(w->close());
    QCOMPARE(preferencesText(), preferencesFileText(0, 0, 0));
}

// A '&' of the path is shown as itself, not taken for a menu accelerator.
void PreferencesTest::ampersandInPathIsShownAndKept() {
    const QString path = m_files->filePath(QStringLiteral("R&D.zrs"));
    QVERIFY(writeFileBytes(path, settingsFileOf('3', pricedBlock(70))));
    auto w = window();
    openThroughMenu(*w, path);
    QAction* entry = recentMenuItem(*w, 1);
    QVERIFY(entry);
    // Qt shows "&&" in a menu text as one ampersand, so only the text is doubled. replace()
    // changes the string it is called on, hence the copy of path.
    QCOMPARE(entry->text(), QStringLiteral("&1 ") + QString(path).replace("&", "&&"));
    // Changed directly in the block, so that getting 70 back proves that the click loaded the
    // file.
    w->settings().setU16(Field::BasePrice, 1);

    entry->trigger();

    QCOMPARE(w->settings().u16(Field::BasePrice), uint16_t(70));
    QCOMPARE(w->form()->StatusBar->panelText(1), QStringLiteral("Настройки из R&D.zrs"));
    QVERIFY(w->close());
    // The preferences hold the plain path with its single ampersand, not the menu's form of it.
    QCOMPARE(preferencesText(), preferencesFileText(0, 0, 0, {path}));
}

// The history folder chosen in the File menu is where the window keeps the history from
// then on, and at the next start; the preferences file keeps it.
void PreferencesTest::historyFolderChosenAndKept() {
    const QString folder = m_files->filePath(QStringLiteral("bench share"));
    QVERIFY(QDir().mkpath(folder));
    {
        auto first = window();
        const QString usual = first->device().session().historyLocation();
        QVERIFY(usual != folder);
        DialogScript dialogs;
        dialogs.then([](QDialog* dialog) { dialog->reject(); });
        first->form()->mnuHistoryFolder->trigger();
        QCOMPARE(dialogs.runs(), 1);
        QCOMPARE(first->device().session().historyLocation(), usual);
        QVERIFY(!preferencesText().contains(QLatin1String("history_dir")));
        DialogScript chosen;
        chosen.then([](QDialog* dialog) {
            // A folder, not a server: the folder dialog comes next.
            auto* place = qobject_cast<TfrmHistoryLocation*>(dialog);
            QVERIFY(place);
            QVERIFY(place->folderButton()->isChecked());
            dialog->accept();
        });
        chosen.then([folder](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            QCOMPARE(files->fileMode(), QFileDialog::Directory);
            files->selectFile(folder);
            dialog->accept();
        });
        first->form()->mnuHistoryFolder->trigger();
        QCOMPARE(chosen.runs(), 2);
        QCOMPARE(first->device().session().historyLocation(), folder);
        QVERIFY2(preferencesText().contains(QStringLiteral("history_dir=") + folder),
                 qPrintable(preferencesText()));
    }
    auto next = window();
    QCOMPARE(next->device().session().historyLocation(), folder);
}

// A server chosen instead of a folder: its URL is checked as it is typed (one with a
// password, or none at all, cannot be taken), kept as history_url beside the folder and
// used at the next start; choosing a folder again leaves the server.
void PreferencesTest::historyServerChosenAndKept() {
    const QString folder = m_files->filePath(QStringLiteral("bench share"));
    QVERIFY(QDir().mkpath(folder));
    // Nothing listens on port 1 of the loopback.
    const QString url = QStringLiteral("postgresql://bench@127.0.0.1:1/zr58?sslmode=disable");
    {
        auto first = window();
        MessageLog log;
        DialogScript server;
        server.then([url](QDialog* dialog) {
            auto* place = qobject_cast<TfrmHistoryLocation*>(dialog);
            QVERIFY(place);
            QVERIFY(place->folderButton()->isChecked());
            QVERIFY(!place->urlEdit()->isEnabled());
            place->serverButton()->click();
            QVERIFY(place->urlEdit()->isEnabled());
            QVERIFY(!place->acceptButton()->isEnabled());
            place->urlEdit()->setText(QStringLiteral("postgresql://bench:s3cret@127.0.0.1:1/zr58"));
            QVERIFY(!place->acceptButton()->isEnabled());
            QVERIFY(place->problemLabel()->isVisibleTo(place));
            QVERIFY2(place->problemLabel()->text().contains(QStringLiteral("пароль")),
                     qPrintable(place->problemLabel()->text()));
            QVERIFY(!place->problemLabel()->text().contains(QStringLiteral("s3cret")));
            place->urlEdit()->setText(QStringLiteral("/srv/history"));
            QVERIFY(!place->acceptButton()->isEnabled());
            QVERIFY(place->problemLabel()->text().contains(QStringLiteral("postgresql://")));
            place->urlEdit()->setText(url);
            QVERIFY(place->acceptButton()->isEnabled());
            QVERIFY(!place->problemLabel()->isVisibleTo(place));
            place->acceptButton()->click();
        });
        first->form()->mnuHistoryFolder->trigger();
        QCOMPARE(server.runs(), 1);
        const TaximeterSession& session = first->device().session();
        QCOMPARE(session.historyLocation(), url);
        const QString text = preferencesText();
        QVERIFY2(preferencesLines().contains(QStringLiteral("history_url=") + url),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("s3cret")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("history_dir")), qPrintable(text));
        // A server the window cannot use (this build has no database), or cannot reach, is
        // told of at once, by its URL.
        QCOMPARE(log.count(), 1);
        QVERIFY2(log.last().text.contains(url), qPrintable(log.last().text));
        QCOMPARE(log.last().icon, MessageIcon::Warning);
    }
    {
        auto next = window();
        QCOMPARE(next->device().session().historyLocation(), url);
        DialogScript back;
        back.then([url](QDialog* dialog) {
            auto* place = qobject_cast<TfrmHistoryLocation*>(dialog);
            QVERIFY(place);
            QVERIFY(place->serverButton()->isChecked());
            QCOMPARE(place->urlEdit()->text(), url);
            place->folderButton()->click();
            QVERIFY(place->acceptButton()->isEnabled());
            place->acceptButton()->click();
        });
        back.then([folder](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            files->selectFile(folder);
            dialog->accept();
        });
        MessageLog log;
        next->form()->mnuHistoryFolder->trigger();
        QCOMPARE(back.runs(), 2);
        QCOMPARE(next->device().session().historyLocation(), folder);
        const QString text = preferencesText();
        QVERIFY2(text.contains(QStringLiteral("history_dir=") + folder), qPrintable(text));
        QVERIFY2(preferencesLines().contains(QStringLiteral("history_url=")), qPrintable(text));
    }
    auto last = window();
    QCOMPARE(last->device().session().historyLocation(), folder);
}

QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
