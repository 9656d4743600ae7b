#pragma once
// The settings sheet for the customer's paperwork: one A4 page of PDF with the
// taximeter's serial number and firmware, the date and time, every setting the window
// shows in its own words and units, page by page as the window groups them, the
// counters, and lines for the technician's and the customer's signatures. Settings the
// connected taximeter does not hold are headed so, and without a taximeter nothing is
// printed as read from one. Written with
// QtGui (report/onepagepdf.h); any PDF viewer prints it.

#include <QDateTime>
#include <QList>
#include <QString>

#include "form/settingslisting.h"

namespace zr58 {

class TForm1;

struct SheetGroup {
    QString title;  // the window's page
    QList<ListedField> fields;
};

struct SettingsSheet {
    // Below the title when the connected taximeter does not hold the settings listed
    // (edits, a file, no taximeter at all); empty for its verified settings.
    QString notice;
    // The serial number, the firmware and the counters were read from the taximeter
    // connected now; without one the sheet prints none of them.
    bool identified = false;
    QString serial;
    QString firmware;
    QDateTime made;
    QList<SheetGroup> groups;
};

// What the window shows now, grouped by its pages.
SettingsSheet sheetOfWindow(TForm1& window);
// Rounding that is off has no step and no way: neither is listed.
void dropUnusedRounding(QList<ListedField>& fields);
QString sheetHtml(const SettingsSheet& sheet);
// One A4 page; false when the file cannot be written.
bool writeSettingsSheet(const QString& path, const SettingsSheet& sheet);

}  // namespace zr58
