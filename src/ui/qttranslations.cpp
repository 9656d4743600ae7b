/*
 * Installs two translators owned by the application object: Qt's Russian base catalogue, loaded
 * from the first folder that has it, and a small built-in table of file icon texts. Qt asks the
 * newest translator first and goes on to the older one when it gets a null string.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <utility>

namespace zr58 {

namespace {

// Texts of Qt's that its Russian catalogue of Qt 6.4 leaves in English.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    // No file is loaded into this translator, so the inherited check would report it empty
    // although translate() has answers.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Folder", "Папка"},    {"Drive", "Диск"},     {"File", "Файл"},
            {"%1 File", "Файл %1"}, {"Shortcut", "Ярлык"}, {"Alias", "Ярлык"},
        };
        for (const auto& [english, russian] : kTexts) {
            if (qstrcmp(sourceText, english) == 0) return QString::fromUtf8(russian);
        }
        return {};
    }
};

}  // namespace

void installQtTranslations(QCoreApplication& app) {
    auto* catalogue = new QTranslator(&app);
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    // If neither folder has the file, the catalogue stays uninstalled, and app still frees it as
    // its child.
    for (const QString& folder : folders) {
        if (catalogue->load(QStringLiteral("qtbase_ru"), folder)) {
            QCoreApplication::installTranslator(catalogue);
            break;
        }
    }
    // Installed last, asked first: it answers only what the catalogue lacks.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
}

}  // namespace zr58
