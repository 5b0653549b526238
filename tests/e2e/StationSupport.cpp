/*
 * Answers the reading station's prompts without a person and prepares the data database a run
 * needs. Every prompt is noted in one list, in the order it comes, and answered with Accept. The
 * database is created, opened, put into the run state and then upgraded, in that order.
 */
#include "StationSupport.h"

#include "core/RunState.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

namespace vendrel::e2e {

PromptAnswer AcceptingStation::alert(const AlertRequest& request, SheetRaster&)
{
    asked << QStringLiteral("alert: ") + request.prompt.simplified();
    return PromptAnswer::Accept;
}

PromptAnswer AcceptingStation::verifyValues(const VerificationRequest& request,
                                            std::vector<BlockValue>& values)
{
    asked << request.title + QStringLiteral(": ") + request.shownBlocks.join(QLatin1Char(','));
    // With B typed for block 5 and blocks 4 and 5 shown, block 5 becomes B and block 4 keeps its
    // reading.
    for (BlockValue& v : values)
        if (const auto found = typed.find(v.blockId);
            found != typed.end() && request.shownBlocks.contains(v.blockId))
            v.value = found->second;
    return PromptAnswer::Accept;
}

PromptAnswer AcceptingStation::askIdentifiers(IdentifierPromptRequest& request)
{
    asked << QStringLiteral("identifiers: ") + request.prompt.simplified();
    return PromptAnswer::Accept;
}

Connection freshDataDatabase(test::TempProgramFolder& program, QString* why)
{
    const QString file = withSlash(program.state().GDATAPATH) + QStringLiteral("DBOMR12.mdb");
    if (const auto created = schema::createDataDatabase(file); !created.ok()) {
        *why = created.error().description;
        return {};
    }
    Connection db = Connection::openSqlite(file, why);
    if (!db.isOpen()) return db;
    // The upgrader is handed no connection, so the run state must hold this one before upgrade()
    // is called.
    program.state().dataConnection = db;
    schema::SchemaUpgrader upgrader;
    if (!upgrader.upgrade()) {
        *why = upgrader.lastMessage();
        // The run state lets go first, so it is not left with a closed connection.
        program.state().dataConnection = Connection();
        db.close();
    }
    return db;
}

} // namespace vendrel::e2e
