#pragma once
// Shared rig of the fault drills: the window against a simulated taximeter that falls
// silent, answers a byte short, corrupts a read-back, reboots, loses its cable or sends
// noise. The taximeter answers at the real byte rate, so that timing faults cannot hide
// behind instant answers. Each drill checks what the technician is told, that the
// settings image holds what it should, that the technician's files are intact, and that
// the next hello brings the taximeter back (or that it never went away).

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "sim/taximeter.h"
#include "ui/messagegateway.h"
#include "ui/tform1.h"
#include "ui/tform1form.h"
#include "window_fixture.h"

namespace zr58 {
class DeviceLink;
}

namespace zr58::test {

inline const QString kReadParametersFailed =
    QStringLiteral("Ошибка чтения параметров таксометра, подключите его еще раз");
inline const QString kReadSettingsFailed =
    QStringLiteral("Ошибка чтения настроек таксометра, подключите его еще раз");
inline const QString kSaveFailed = QStringLiteral("Ошибка записи, попробуйте сохранить еще раз");
// A save whose read-back never came whole: the taximeter may hold the write.
inline const QString kSaveUnverified = QStringLiteral(
    "Запись не подтверждена: связь с таксометром прервалась до проверки.\nТаксометр может "
    "хранить новые настройки полностью или частично. Следующее чтение таксометра покажет, "
    "что он хранит (оно сохранится в истории).");
// A taximeter whose save was not verified logs in again while the window holds the edits.
inline const QString kEditsKept = QStringLiteral(
    "Настройки таксометра прочитаны в историю, а не в окно: в окне остались ваши изменения."
    "\nЧтобы записать их в таксометр, нажмите «Сохранить».");
inline const QString kSaved = QStringLiteral("Данные сохранены, можно отключить устройство");
inline const QString kResetFailed = QStringLiteral("Ошибка записи, попробуйте еще раз");
inline const QString kConnected = QStringLiteral("Подключен таксометр");
inline const QString kDisconnected = QStringLiteral("Отключен");

// The taximeter's own hello period: four hellos of a rebooted taximeter fit into one
// liveness probe's wait.
inline constexpr int kHelloMs = 250;
// Above a failed read's wait plus the probe period: the taximeter keeps its login
// while the window does.
inline constexpr int kIdleDropMs = 1600;
inline constexpr int kReplugMs = 700;
inline constexpr uint8_t kProbeByte = 0x84;
inline constexpr uint8_t kExtendedWriteByte = 0x00;

QByteArray code(const QString& password);

// Records every box; a question is answered "Yes", everything else "OK".
class BoxLog {
public:
    BoxLog();
    ~BoxLog();
    BoxLog(const BoxLog&) = delete;
    BoxLog& operator=(const BoxLog&) = delete;

    QStringList texts() const;

    QList<MessageRecord> records;
    QStringList questions;
};

// Records every box; questions get the answers queued, in order (Cancel when none is left).
class Answers {
public:
    Answers() {
        setMessageInterceptor([this](const MessageRecord& record) {
            if (record.icon != MessageIcon::Question) {
                boxes << record;
                return int(QMessageBox::Ok);
            }
            questions << record.text;
            return int(replies.isEmpty() ? QMessageBox::Cancel : replies.takeFirst());
        });
    }
    ~Answers() { setMessageInterceptor({}); }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    QStringList texts() const {
        QStringList out;
        for (const MessageRecord& box : boxes) out << box.text;
        return out;
    }

    QList<QMessageBox::StandardButton> replies;
    QList<MessageRecord> boxes;
    QStringList questions;
};

// Steps for the password dialogs: log in with password; change old to fresh.
DialogScript::Step Login(const QString& password);
DialogScript::Step newPassword(const QString& old, const QString& fresh);

// Every setting the technician sees in the window, as text (the identification boxes
// belong to the taximeter, not to its settings).
QStringList windowFields(const TForm1& window);

// The window on the link of a simulated taximeter. A settings file of the technician's
// and the preferences file live in a scratch folder and are checked at the end.
struct DrillRig {
    explicit DrillRig(sim::Options options = {});

    bool startTaximeter() { return taximeter.start(); }
    bool openWindow();
    bool start() { return startTaximeter() && openWindow(); }
    bool waitReadies(int count, int timeoutMs = 15000);
    // Ends once `count` more probes have been answered and checked: the next one has begun.
    bool waitProbes(int count);
    bool waitReset(int timeoutMs = 15000);

    DeviceLink& link() const;
    Ui::TForm1* form() const { return window->form(); }
    QByteArray deviceBytes() const;
    QByteArray shownBytes() const;
    uint16_t deviceWaitPrice() const;

    static QByteArray fileBytes(const QString& path) { return readFileBytes(path); }

    // The technician's file is as it was and loads; closing the window writes a
    // preferences file that reads back cleanly.
    void checkFilesIntact();

    QTemporaryDir dir;
    BoxLog boxes;
    DialogScript script;
    sim::Taximeter taximeter;
    std::unique_ptr<TForm1> window;
    QObject context;
    int readies = 0;
    int resets = 0;
    int probes = 0;
    QString userFile;
    QByteArray userFileBytes;
};

}  // namespace zr58::test
