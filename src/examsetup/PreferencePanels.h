#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vendrel {

// The panels of the preferences window, by the number callers pass as MASTERTYPE.
namespace panels {
inline constexpr int Settings = 0;      // program settings, T000MASTER MSTID 602
inline constexpr int Subjects = 1;      // MSTID 600 with CRIT1 0
inline constexpr int TopicTags = 2;     // MSTID 603
inline constexpr int Reports = 3;       // MSTID 601 with CRIT2 0, one report group
inline constexpr int QuestionLinks = 5; // T604LINKQ rows of one test
inline constexpr int BankLocations = 7; // MSTID 701
} // namespace panels

// What the caller of the preferences window chose.
struct PanelChoice
{
    int panel = panels::Settings;
    QString masterIds; // Settings: the setting numbers to show; QuestionLinks: the test
    int sheetId = 0;   // Settings: the sheet whose own settings are edited (0: general)
    QString reportGroup = QStringLiteral("1,0"); // Reports: "group,sub-group"
    bool supervised = false;
    bool station = false;
};

// A column of a panel's grid: its field, caption (language text number and
// English), width in twips for a grid width W (W * widthNumerator /
// widthDenominator + widthOffset) and whether it can be edited.
struct PanelColumn
{
    QString field;
    int captionNumber = 0;
    QString caption;
    int widthNumerator = 0;
    int widthDenominator = 1;
    int widthOffset = 0;
    bool locked = false;

    int width(int gridWidth) const { return gridWidth * widthNumerator / widthDenominator + widthOffset; }
};

// The panels' fixed parts.
struct PanelDefinition
{
    int titleNumber = 0;
    QString title;
    QList<PanelColumn> columns;
    bool canPrint = false;      // the list can be printed
    bool canDeleteRows = false; // Ctrl+Del deletes the current row
    bool canAddRows = false;
    QStringList keyFields; // the fields a row must hold before it is written
    // Whether a row without all its key fields may still be stored when the
    // operator asks for it; where the table needs them (a question link),
    // such a row can only be completed or discarded.
    bool storesIncompleteRows = true;
    int helpModuleId = 0;
    int helpTopicId = 0; // 0: none
};

// The definition of a panel; nothing for a number no caller passes.
std::optional<PanelDefinition> panelDefinition(int panel);

// The report groups of the report list panel: code "group,sub-group" and title.
struct ReportGroup
{
    QString code;
    QString title;
};
QList<ReportGroup> reportGroups();
// The group and sub-group of a code ("2,3"); a code without comma is the group alone.
std::pair<int, int> splitReportGroup(const QString& code);

// The statement and values that load a panel's rows. A MASTERIDS that is
// not a list of whole numbers (or not one test identifier on the question
// links panel) is refused.
struct PanelQuery
{
    QString sql;
    QVariantList params;
};
Result<PanelQuery> panelQuery(const PanelChoice& choice);

// The values a new row of the panel starts with (its identifier the next
// one of its list); empty for the settings panel, which takes no rows.
Result<QVariantMap> newRowValues(const Connection& db, const PanelChoice& choice);

} // namespace vendrel
