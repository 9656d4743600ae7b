#pragma once
// Qt's own dialogs and buttons (the folder and file dialogs, the standard buttons) speak
// Russian whatever the user's language is: Qt's Russian catalogue, from Qt's translations
// folder or from a "translations" folder next to the program, and the few texts that
// catalogue lacks (the file dialog's "Folder" and its kin).

class QCoreApplication;

namespace zr58 {

// The translators live as long as `app`.
void installQtTranslations(QCoreApplication& app);

}  // namespace zr58
