#pragma once

#include "core/MessagePresenter.h"
#include "platform/ProgressObserver.h"
#include "platform/db/TransactionGuard.h"
#include "schema/UpgradeStep.h"

#include <QString>

#include <optional>

namespace vendrel::schema {

// Keeps the data database (runState().dataConnection) in step with the program.
// Start-up calls checkDatabase and then upgrade; when either returns false,
// lastMessage() (shown with lastMessageIcon()) tells the operator why and the
// program ends. It shows nothing itself.
class SchemaUpgrader
{
public:
    SchemaUpgrader() = default;
    // Uses a step table of its own instead of allSteps() (tests).
    explicit SchemaUpgrader(const StepTable* steps) : m_steps(steps) {}

    // Works on `db` instead of the run's data database: a new data database
    // that is brought to the current version before it is put into use.
    void setDatabase(const Connection& db) { m_db = db; }

    // True when the database has the tables and columns every supported
    // database has; otherwise false with "THIS IS OLD DATABASE, ...".
    bool checkDatabase();

    // Runs every upgrade step above the recorded version up to targetVersion,
    // in ascending order, each in an immediate transaction of its own
    // together with its version record; a database of a version above the
    // program's is refused (newerThanProgramText). False with "TERMINATING AT
    // PROCEDURE: ..." (or the version message) when something failed; the
    // steps before the failed one stay applied and recorded.
    bool upgrade(int targetVersion = CurrentSchemaVersion);

    // The message of the last failure (empty after success) and the icon it
    // is shown with (MessageIcon::Critical, or MessageIcon::Information for a database too old).
    QString lastMessage() const { return m_lastMessage; }
    MessageIcon lastMessageIcon() const { return m_lastIcon; }

    // What upgrade() says of a database whose recorded version is above
    // the program's (CurrentSchemaVersion): both versions are named.
    static QString newerThanProgramText(int version);

    // Name of step n: "UPRC" and n in four digits.
    static QString stepName(int version);

    // While another station holds the database's write lock (it is upgrading
    // the same database), upgrade() waits for as long as it is held and tells
    // this observer so with a message for the operator, again on every retry;
    // it gives up only when the observer asks to stop. Without an observer it
    // gives up after the transaction guard's own wait.
    void setLockWaitObserver(ProgressObserver* observer) { m_lockWait = observer; }
    static QString anotherStationUpgradingText();

private:
    const Connection& dataDatabase() const;
    bool beginUnderWriteLock(const Connection& db, std::optional<TransactionGuard>& tx);
    bool fail(const QString& text, MessageIcon icon);
    Status recordVersion(int version);

    const StepTable* m_steps = nullptr;
    Connection m_db; // none: the run's data database
    ProgressObserver* m_lockWait = nullptr;
    QString m_lastMessage;
    MessageIcon m_lastIcon = MessageIcon::None;
};

} // namespace vendrel::schema
