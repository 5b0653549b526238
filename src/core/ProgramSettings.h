#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace vendrel {

namespace settings {

// The rows of T000MASTER are grouped by MSTID; these groups hold settings.
inline constexpr int MasterSettingsId = 602; // the program settings, one row per ID, the value in DESCR
inline constexpr int VersionRecordId =
    610; // ID 0: the database version (CRIT1), password protection (CRIT3, CRIT4)
inline constexpr int SiblingSettingsId = 6000;

// The setting IDs themselves are named in platform/ProgramSettingIds.h.

} // namespace settings

// Reads and writes the program settings: the T000MASTER rows with MSTID 602,
// one setting per ID with its value in DESCR. It links no window library, so
// every module (the recognition engine included) can read settings by number.
class ProgramSettings
{
public:
    explicit ProgramSettings(const Connection& db) : m_db(db) {}

    // The value of a setting: nothing when the row is missing, an invalid
    // QVariant when it is Null.
    Result<std::optional<QVariant>> value(int id) const;
    // A text setting: its value, or the fallback when the row is missing or
    // Null. A failed read gives the fallback and fills *failure (when it is
    // still empty), so that a caller reading many settings keeps the first.
    QString text(int id, const QString& fallback = {}, Status* failure = nullptr) const;
    // A whole-number setting; the fallback for a missing row, Null or a
    // value that is not a number.
    int number(int id, int fallback = 0, Status* failure = nullptr) const;
    // Writes the value of an existing row.
    Status setText(int id, const QString& value) const;

    // The settings that hold a server login (56, 66) are stored scrambled
    // with the installation's scramble key (Scrambler::protectText).
    static bool holdsLogin(int id);
    // The clear value of such a setting (as value()); a row that an older
    // version stored in clear is read as it is and written back scrambled.
    Result<std::optional<QVariant>> loginValue(int id) const;
    // Writes the value of an existing login row, scrambled.
    Status setLoginText(int id, const QString& value) const;
    // Scrambles every login row still stored in clear.
    Status protectStoredLogins() const;

private:
    Connection m_db;
};

} // namespace vendrel
