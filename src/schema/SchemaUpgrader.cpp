/*
 * Brings a data database up to the version the program works with, one numbered step at a time.
 * checkDatabase probes a few basic tables and columns; upgrade reads the recorded version, then
 * takes each higher step from the step table and runs it under the write lock, in one transaction
 * with its new version number. Steps and helpers report trouble in two ways, by a returned Status
 * and by the failure Database keeps until takeSchemaFailure fetches it, so both are looked at
 * after each call. Failures end in fail, which stores the message and icon for the caller to show.
 */
#include "schema/SchemaUpgrader.h"

#include "core/Database.h"
#include "core/MessagePresenter.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "platform/Errors.h"
#include "platform/db/TransactionGuard.h"

#include <cmath>

namespace vendrel::schema {

namespace {

// Shared by readVersion and recordVersion, so the number read and the choice between insert and
// update rest on the same row.
const QString kVersionQuery = QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0");

QString terminating(const QString& procedure, const QString& description)
{
    // The carriage return puts the description on a line of its own below the procedure name.
    return QStringLiteral("TERMINATING AT PROCEDURE: ") + procedure + QLatin1Char('\r') + description;
}

// The recorded version: the last row's CRIT1 as a 32-bit integer (halves to
// even); no value when there is no row; an error when the value is no number.
Result<std::optional<int>> readVersion(const Connection& db)
{
    auto rs = database().openRecordset(kVersionQuery, db);
    if (!rs) return rs.error();
    if (rs->eof()) return std::optional<int>();
    rs->moveLast();
    const QVariant v = rs->value(QStringLiteral("CRIT1"));
    bool ok = false;
    // Going through text takes a number and a numeric text alike. A Null becomes an empty text,
    // which does not convert, so it ends as a type mismatch and not as version 0.
    const double d = v.toString().trimmed().toDouble(&ok);
    database().closeRecordset(*rs);
    if (v.isNull() || !ok) return errors::typeMismatch();
    // Under the default rounding mode 10.5 becomes 10 and 11.5 becomes 12.
    const double r = std::nearbyint(d);
    // The range is tested before the cast, because converting a double that does not fit into an
    // int is undefined in C++.
    if (r < -2147483648.0 || r > 2147483647.0) return errors::overflow();
    return std::optional<int>(int(r));
}

} // namespace

QString SchemaUpgrader::newerThanProgramText(int version)
{
    // The first arg fills %1; the second fills both places of %2, so the program's version is
    // passed once.
    return QStringLiteral("THE DATA DATABASE IS OF VERSION %1; THIS PROGRAM TAKES VERSIONS UP TO %2: a later "
                          "program made it or brought it up, and this one does not know its tables. Use that "
                          "program, or a backup of version %2 or lower.")
        .arg(version)
        .arg(CurrentSchemaVersion);
}

QString SchemaUpgrader::stepName(int version)
{
    return QStringLiteral("UPRC") + QStringLiteral("%1").arg(version, 4, 10, QLatin1Char('0'));
}

const Connection& SchemaUpgrader::dataDatabase() const
{
    // A connection given to setDatabase wins. Otherwise the run's connection is looked up at each
    // call, not remembered.
    return m_db.isValid() ? m_db : runState().dataConnection;
}

bool SchemaUpgrader::fail(const QString& text, MessageIcon icon)
{
    // Returns false so that a caller can store the message and leave in one statement.
    m_lastMessage = text;
    m_lastIcon = icon;
    return false;
}

bool SchemaUpgrader::checkDatabase()
{
    m_lastMessage.clear();
    m_lastIcon = MessageIcon::None;
    struct Test
    {
        const char* table;
        const char* column; // nullptr: the table's existence
        const char* part;
    };
    // The order matters: the first test that does not pass gives the message. T600BLOCK and
    // T613READ are tested as tables before their BlockType column, so a missing table is reported
    // as such and not as a missing field.
    static const Test tests[] = {
        {"T600BLOCK", nullptr, ", BLOCK TABLE NOT FOUND"},
        {"T600SHEET", nullptr, ", SHEET TABLE NOT FOUND"},
        {"T613READ", nullptr, ", READ TABLE NOT FOUND"},
        {"T600BLOCK", "BlockType", ", BLOCKTYPE FIELD NOT FOUND IN BLOCK TABLE"},
        {"T603ANSWER", "BlockType", ", BLOCKTYPE FIELD NOT FOUND IN ANSWER TABLE"},
        {"T613READ", "BlockType", ", BLOCKTYPE FIELD NOT FOUND IN READ TABLE"},
    };
    // Drops a failure left by earlier work, which the loop would otherwise report as its own.
    database().takeSchemaFailure();
    for (const Test& t : tests) {
        Status st;
        const bool passed = t.column ? database().columnExists(QLatin1String(t.table),
                                                               QLatin1String(t.column), dataDatabase(), &st)
                                     : database().tableExists(QLatin1String(t.table), dataDatabase(), &st);
        // A helper that fails ends the run with its own name.
        if (auto f = database().takeSchemaFailure())
            return fail(terminating(f->procedure, f->error.description), MessageIcon::Critical);
        // Reached only when the probe itself worked. Tested earlier, a probe that failed would be
        // reported as an old database.
        if (!passed)
            return fail(QStringLiteral("THIS IS OLD DATABASE") + QLatin1String(t.part) +
                            QStringLiteral(", PLEASE UPDATE DATABASE!"),
                        MessageIcon::Critical);
    }
    return true;
}

Status SchemaUpgrader::recordVersion(int version)
{
    const Connection& db = dataDatabase();
    // Looks for the row first, because an UPDATE that matches nothing succeeds and would leave the
    // version unrecorded. upgrade has already refused a database without a version, so from there
    // the UPDATE is the usual way.
    auto rs = database().openRecordset(kVersionQuery, db);
    if (!rs) return rs.error();
    const bool none = rs->eof();
    database().closeRecordset(*rs);
    if (none)
        return database().execute(
            QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1) VALUES(0,'DATABSE UPDATES',610,?)"),
            db, {version});
    return database().execute(QStringLiteral("UPDATE T000MASTER SET CRIT1=? WHERE MSTID=610 AND ID=0"), db,
                              {version});
}

QString SchemaUpgrader::anotherStationUpgradingText()
{
    return QStringLiteral("Another station is upgrading the database. Please wait until it has finished.");
}

bool SchemaUpgrader::beginUnderWriteLock(const Connection& db, std::optional<TransactionGuard>& tx)
{
    for (int attempt = 1;; ++attempt) {
        // emplace destroys the previous attempt's guard before it makes the new one. The last
        // guard stays in tx even on failure, so the caller can still ask it for the reason.
        tx.emplace(db, TransactionMode::Immediate);
        if (tx->active()) return true;
        // Another station is inside a step of its own: a step is short,
        // but a station upgrading a large database may take minutes. Without
        // anyone to tell, the guard's own wait is all.
        if (!tx->lockHeldElsewhere() || !m_lockWait) return false;
        m_lockWait->progress(attempt, 0, anotherStationUpgradingText());
        if (m_lockWait->stopRequested()) return false;
    }
}

bool SchemaUpgrader::upgrade(int targetVersion)
{
    m_lastMessage.clear();
    m_lastIcon = MessageIcon::None;
    const QString driver = QStringLiteral("UPDATE DATABASE");
    const QString tooOld = QStringLiteral("DATABASE NOT UPDATED WITH VIV 10 FINAL VERSION!");
    // The steps and the guard use this one connection for the whole run. recordVersion asks
    // dataDatabase() again, so the run's connection must not be exchanged meanwhile, or the
    // version record would fall outside the step's transaction.
    Connection db = dataDatabase();
    if (!db.isOpen())
        return fail(terminating(driver, errors::objectClosed().description), MessageIcon::Critical);

    auto version = readVersion(db);
    if (!version) return fail(terminating(driver, version.error().description), MessageIcon::Critical);
    // The chain starts with step 11, so 10 is the lowest version it can take on.
    if (!version->has_value() || **version < 10) return fail(tooOld, MessageIcon::Information);
    // A later program made it: this one would work on tables it does not know.
    if (**version > CurrentSchemaVersion) return fail(newerThanProgramText(**version), MessageIcon::Critical);

    const StepTable& steps = m_steps ? *m_steps : allSteps();
    int next = **version + 1;
    // With version 117 recorded and target 119, steps 118 and 119 run. A target at or below the
    // recorded version runs nothing and counts as success.
    while (next >= 11 && next <= targetVersion) {
        const QString name = stepName(next);
        // Each step runs with its version record under the write lock, after
        // reading the version again: another station may have run it meanwhile.
        std::optional<TransactionGuard> tx;
        // A new server database is made whole in its creator's transaction:
        // each step is then a savepoint inside it.
        const int outerDepth = db.transactionDepth();
        if (!beginUnderWriteLock(db, tx)) {
            const QString why =
                tx->lockHeldElsewhere() ? anotherStationUpgradingText() : tx->error().description;
            return fail(terminating(driver, why), MessageIcon::Critical);
        }
        auto current = readVersion(db);
        if (!current) return fail(terminating(driver, current.error().description), MessageIcon::Critical);
        if (!current->has_value()) return fail(tooOld, MessageIcon::Information);
        // Suppose this station read 15 and waited to run step 16 while another went on to 18: the
        // loop continues with 19. The guard goes out of scope uncommitted, with nothing written.
        if (**current >= next) {
            next = **current + 1;
            continue;
        }
        const UpgradeStepFn* step = steps.find(next);
        if (!step)
            return fail(terminating(driver, QStringLiteral("The upgrade step %1 is missing.").arg(name)),
                        MessageIcon::Critical);

        database().takeSchemaFailure();
        Status st = (*step)(db);
        // A helper's failure is fatal even where the step went on.
        QString procedure = name;
        // Takes precedence over the step's own status, and the message then names the helper and
        // not the step.
        if (auto f = database().takeSchemaFailure()) {
            procedure = f->procedure;
            st = f->error;
        }
        // The guard must still be the innermost open level: depth 0 before and 1 now, or 1 and 2
        // inside a creator's transaction. Any other depth means the step's changes and the version
        // record would no longer be committed or undone together.
        if (st && db.transactionDepth() != outerDepth + 1)
            st = Error(-1, QStringLiteral("The step ended the upgrade transaction itself."));
        if (!st) return fail(terminating(procedure, st.error().description), MessageIcon::Critical);
        // Written before the commit, so an interruption cannot leave a step applied but
        // unrecorded, to be run a second time.
        st = recordVersion(next);
        if (!st)
            return fail(terminating(QStringLiteral("ADDUREC"), st.error().description),
                        MessageIcon::Critical);
        if (!tx->commit()) {
            const QString why = tx->error().description;
            return fail(
                terminating(name, why.isEmpty() ? QStringLiteral("The step could not be committed.") : why),
                MessageIcon::Critical);
        }
        ++next;
    }
    return true;
}

const StepTable& allSteps()
{
    // Built once, at the first call. StepTable::add overwrites, so a number registered twice would
    // keep the later function; the ranges must not overlap.
    static const StepTable table = [] {
        StepTable t;
        registerSteps11to26(t);
        registerSteps27to58(t);
        registerSteps59to94(t);
        registerSteps95to119(t);
        return t;
    }();
    return table;
}

} // namespace vendrel::schema
