#include "reading/OnlineTestFiles.h"

#include "core/Database.h"
#include "reading/OnlineTestRow.h"
#include "reading/SheetFileNames.h"

namespace vendrel {

Result<OnlineTestFileRefusals::IssueRow> OnlineTestFileRefusals::setAside(const QString& folder,
                                                                          const QString& name,
                                                                          const OnlineTestFileName& file,
                                                                          bool testListed, qint64 sheetId)
{
    const OnlineTestFileFault fault = onlineTestFileFault(file, testListed);
    const QString path = folder + name;
    if (Status renamed = renameWithoutReplacing(path, folder + onlineTestFaultPrefix(fault) + name); !renamed)
        return renamed.error();
    if (!m_server) {
        ConnectionTarget serverRequest;
        auto opened = database().openExchangeServer(serverRequest);
        if (!opened) return IssueRow{IssueRow::Fate::NoServer, opened.error()};
        m_server = *opened;
    }
    const FailedOnlineForm form{sheetId, file.formPart.section(QLatin1Char('.'), 0, 0), 0, path,
                                QStringLiteral("INVALID TEST ID!")};
    if (Status written = writeFailedOnlineForm(*m_server, form); !written)
        return IssueRow{IssueRow::Fate::Refused, written.error()};
    return IssueRow{};
}

} // namespace vendrel
