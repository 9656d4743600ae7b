/*
 * Lets the user choose between a folder and a database server for the history, and asks for the
 * database password in a separate box. In the choice dialog one method, follow(), derives the URL
 * field's state, the refusal text and the accept button from the current input; it runs once at
 * the end of construction and again on each change. Nothing is stored or connected here: the
 * choice is read through the accessors.
 */
#include "historylocationdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "messagegateway.h"
#include "storage/databaseaddress.h"

namespace zr58 {

// m_accept starts null and is created with the button box below. follow() dereferences it, so it
// must not run before that point.
TfrmHistoryLocation::TfrmHistoryLocation(const QString& folder, const QString& url, bool server,
                                         QWidget* parent)
    : QDialog(parent),
      m_folder(new QRadioButton(QStringLiteral("Папка"), this)),
      m_server(new QRadioButton(QStringLiteral("Сервер (PostgreSQL)"), this)),
      m_url(new QLineEdit(url, this)),
      m_problem(new QLabel(this)),
      m_accept(nullptr) {
    setObjectName(QStringLiteral("frmHistoryLocation"));
    setWindowTitle(QStringLiteral("Папка истории настроек"));
    m_folder->setObjectName(QStringLiteral("rbHistoryFolder"));
    m_server->setObjectName(QStringLiteral("rbHistoryServer"));
    m_url->setObjectName(QStringLiteral("editHistoryUrl"));
    m_problem->setObjectName(QStringLiteral("lblHistoryUrlProblem"));

    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("Где хранить историю настроек и журнал обслуживания:"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(m_folder);
    auto* folderText =
        new QLabel(folder.isEmpty() ? QStringLiteral("папка выбирается на следующем шаге")
                                    : QStringLiteral("%1 (другая выбирается на следующем шаге)")
                                          .arg(QDir::toNativeSeparators(folder)),
                   this);
    folderText->setObjectName(QStringLiteral("lblHistoryFolder"));
    folderText->setWordWrap(true);
    folderText->setIndent(24);
    layout->addWidget(folderText);
    layout->addWidget(m_server);
    m_url->setPlaceholderText(QStringLiteral("postgresql://bench@server:5432/zr58"));
    m_url->setMinimumWidth(420);
    layout->addWidget(m_url);
    auto* passwordText = new QLabel(
        QStringLiteral("Пароль в адрес не пишут: он берется из PGPASSWORD или .pgpass, иначе "
                       "программа спросит его при подключении и нигде не сохранит."),
        this);
    passwordText->setWordWrap(true);
    layout->addWidget(passwordText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(m_problem);

    auto* box = new QDialogButtonBox(this);
    m_accept = box->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    m_accept->setObjectName(QStringLiteral("btnHistoryLocationAccept"));
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    m_accept->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // The dialog grows with the refusal's lines and shrinks again without them.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    (server ? m_server : m_folder)->setChecked(true);
    // Connected after the starting button is checked, so that follow() runs once below and not
    // during setup. The two radio buttons share a parent and exclude each other, so watching one
    // covers both directions.
    connect(m_server, &QRadioButton::toggled, this, &TfrmHistoryLocation::follow);
    connect(m_url, &QLineEdit::textChanged, this, &TfrmHistoryLocation::follow);
    follow();
}

bool TfrmHistoryLocation::serverChosen() const { return m_server->isChecked(); }

// Spaces around a pasted address are dropped here, so the check and the caller see the same text.
QString TfrmHistoryLocation::url() const { return m_url->text().trimmed(); }

// A server is taken only by a URL that may be kept.
void TfrmHistoryLocation::follow() {
    const bool server = serverChosen();
    m_url->setEnabled(server);
    // An empty URL is not reported as a problem, so no complaint shows before anything is typed,
    // yet it still keeps the accept button disabled. In folder mode the URL is not checked at all,
    // and a bad one left in the field does not block accepting.
    const QString problem = server && !url().isEmpty() ? databaseUrlProblem(url()) : QString();
    m_problem->setText(problem.isEmpty() ? QString()
                                         : QStringLiteral("Адрес не подходит: ") + problem);
    m_problem->setVisible(!problem.isEmpty());
    m_accept->setEnabled(!server || (!url().isEmpty() && problem.isEmpty()));
}

// Returns nothing on cancel, but an empty string when the box is accepted with no text, so callers
// can tell the two apart.
std::optional<QString> askDatabasePassword(QWidget* parent, const QString& prompt) {
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgDatabasePassword"));
    dialog.setWindowTitle(QStringLiteral("Пароль базы данных истории"));
    // The label is the line edit's buddy: an "&" of the URL would become a shortcut.
    QString label = prompt.isEmpty() ? QStringLiteral("Пароль базы данных истории") : prompt;
    // Doubled, the character is shown as itself: "a=1&b=2" becomes "a=1&&b=2" and reads as it was
    // given.
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    dialog.setLabelText(label + QLatin1Char(':'));
    // A long URL wraps rather than widening the box past the screen.
    for (QLabel* text : dialog.findChildren<QLabel*>()) text->setWordWrap(true);
    dialog.setMinimumWidth(420);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("Подключить"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (runModal(&dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

}  // namespace zr58
