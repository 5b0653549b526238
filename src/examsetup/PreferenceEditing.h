#pragma once

#include "examsetup/PreferencePanels.h"
#include "examsetup/SettingRules.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vendrel {

// What becomes of a finished cell edit of the preferences grid.
struct EditVerdict
{
    enum class Kind
    {
        Unchanged, // the text is what the cell held: nothing to do
        Refused,   // refusal tells why; the cell gets its old value back
        Accepted   // the value may be written
    };
    Kind kind = Kind::Accepted;
    ValueRefusal refusal;
    Error error; // a duplicate query that failed (Refused without a message number)
};

// Checks the text typed into field of a panel's row. row holds the row's
// values with the new text already in field; oldValue is what the cell held
// when its edit began. The duplicate tests read the stored rows.
EditVerdict checkEdit(const Connection& db, const PanelChoice& choice, const QVariantMap& row,
                      const QString& field, const QString& text, const QVariant& oldValue);

// Whether a row holds every field that must be filled before it is written.
bool rowComplete(const PanelDefinition& panel, const QVariantMap& row);

// Deletes the row of a list panel (Ctrl+Del). A subject a test uses (836)
// and a topic tag an answer key uses (837) are refused in *inUse and stay.
Status deletePanelRow(const Connection& db, const PanelChoice& choice, const QVariantMap& row,
                      std::optional<ValueRefusal>* inUse);

// Erases all test data: scores, every answer-key row (reading templates
// included), question links, option-wise marks, subject mappings, part
// links and tests, in one transaction. The identifiers of the erased tests
// are retired first, so that no new test takes one of them again (their
// value databases stay in the data folder).
Status deleteAllTestData(const Connection& db);

// The values of the program settings rows (ID to DESCR), taken before a
// sheet's own settings are loaded into them and put back afterwards, so
// that editing one sheet's settings leaves the general settings as they were.
class LiveSettingsSnapshot
{
public:
    static Result<LiveSettingsSnapshot> take(const Connection& db);
    // Writes back, in one transaction, every row a sheet's settings load
    // (its own settings and its margins 1, 21, 33) whose value differs;
    // global settings edited meanwhile keep their new value.
    Status restore(const Connection& db) const;
    bool empty() const { return m_values.isEmpty(); }

private:
    QMap<qint64, QVariant> m_values;
};

// Server logins in the settings grid: the password item of the value
// ("server,user,password,..."), shown as a mask that never gives its length.
inline constexpr int kLoginPasswordItem = 2;
QString maskedLogin(const QString& clear);
// The value to store for a typed login text: a password item still equal to
// the mask keeps the stored password.
QString unmaskedLogin(const QString& typed, const QString& storedClear);

} // namespace vendrel
