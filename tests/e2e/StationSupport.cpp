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

PromptAnswer AcceptingStation::verifyValues(const VerificationRequest& request, std::vector<BlockValue>&)
{
    asked << request.title + QStringLiteral(": ") + request.shownBlocks.join(QLatin1Char(','));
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
    program.state().dataConnection = db;
    schema::SchemaUpgrader upgrader;
    if (!upgrader.upgrade()) {
        *why = upgrader.lastMessage();
        program.state().dataConnection = Connection();
        db.close();
    }
    return db;
}

} // namespace vendrel::e2e
