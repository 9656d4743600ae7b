#pragma once
// "Папка истории настроек": where the window keeps the settings history and the service
// ledger, a folder (chosen next in the folder dialog) or a PostgreSQL server by its URL,
// which is checked as it is typed (a URL with a password is refused: the password is
// asked when the server wants one and never kept). The database's password prompt.

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zr58 {

class TfrmHistoryLocation : public QDialog {
    Q_OBJECT
public:
    // folder: the folder in use or last chosen; url: the server in use or last typed;
    // server: whether the server is in use.
    TfrmHistoryLocation(const QString& folder, const QString& url, bool server,
                        QWidget* parent = nullptr);

    bool serverChosen() const;
    QString url() const;

    QRadioButton* folderButton() const { return m_folder; }
    QRadioButton* serverButton() const { return m_server; }
    QLineEdit* urlEdit() const { return m_url; }
    QLabel* problemLabel() const { return m_problem; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    void follow();

    QRadioButton* m_folder;
    QRadioButton* m_server;
    QLineEdit* m_url;
    QLabel* m_problem;
    QPushButton* m_accept;
};

// Asks the database's password in a box that shows no character of it; nothing when the
// technician cancelled.
std::optional<QString> askDatabasePassword(QWidget* parent, const QString& prompt);

}  // namespace zr58
