#pragma once

#include "shell/ModuleOpener.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace vendrel {

// What a caller sets before it opens the preferences window (MASTER). The
// module opener carries it as properties under the window's own names, so
// that callers need not link the window's library; toProperties and
// fromProperties are the one place that knows those names.
struct PreferencesRequest
{
    // The panel, by its number (panels:: in examsetup/PreferencePanels.h):
    // 0 settings, 1 subjects, 2 topic tags, 3 reports, 5 question links, 7 bank locations.
    int panel = 0;
    QString masterIds; // settings panel: the setting numbers to show; question links: the test
    int sheetId = 0;   // settings panel: the sheet whose own settings are edited (0: general)
    QString testName;  // for the title
    QString sheetName; // for the title
    int titleKind = 0; // settings panel: 1 title with test and sheet, 2 with the sheet's name
    QSize size;        // the window's size; none given: as the window builds itself

    QVariantMap toProperties() const;
    static PreferencesRequest fromProperties(const QVariantMap& properties);
};

// Opens the preferences window modally over owner.
OpenResult openPreferences(const PreferencesRequest& request, QWidget* owner);

} // namespace vendrel
