#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/TransactionGuard.h"
#include "reading/ReadingSessionRequest.h"
#include "recognition/PageFields.h"
#include "recognition/ReadingSettings.h"
#include "recognition/ReadingTemplate.h"
#include "recognition/SheetReader.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vendrel {

// Everything one reading session reads with, loaded once when the test or
// layout is chosen and held by that session alone: two sessions on one data
// database never share a template, settings or values.
struct ReadingSession
{
    ReadingSessionRequest request;
    qint64 sheetId = 0;           // the layout read (front page of a duplex pair)
    qint64 firstSheetId = 0;      // equals sheetId; the back page is firstSheetId + 1
    qint64 testId = 0;            // the test the sheets are stored under (0 for forms and series)
    ReadingSettings settings;     // of the front page
    ReadingSettings backSettings; // of the back page (duplex), else = settings
    ReadingTemplate readingTemplate;
    std::map<QString, QString> doubleMarkSuffixes; // block id -> suffix
    bool builtInLayouts = false;                   // the layout rows came from the built-in layouts

    qint64 backTestId = 0; // duplex answer sheets: the test of the back page
    // The test whose subjects gave the question rows: the chosen test, or in
    // series mode the newest test of the series keyed on the sheet.
    qint64 subjectTestId = 0;
    QString sheetName;                                 // of the front page, for messages
    std::map<QString, QString> backDoubleMarkSuffixes; // duplex: those of the back page
    // The T603ANSWER ID of each template row, in the rows' order (empty
    // when the rows could not be written).
    std::vector<qint64> templateRowIds;

    bool isBackPage(qint64 pageSheetId) const
    {
        return readingTemplate.pageCount > 1 && pageSheetId != firstSheetId;
    }
    // The reading settings of a page (the front page's for any other identifier).
    const ReadingSettings& settingsFor(qint64 pageSheetId) const
    {
        return isBackPage(pageSheetId) ? backSettings : settings;
    }
    const std::map<QString, QString>& doubleMarkSuffixesFor(qint64 pageSheetId) const
    {
        return isBackPage(pageSheetId) ? backDoubleMarkSuffixes : doubleMarkSuffixes;
    }
    // The page prepared for reading: its geometry in working-image pixels.
    PageFields pageFields(qint64 pageSheetId) const
    {
        return pageFieldsFor(settingsFor(pageSheetId), readingTemplate.pageOf(pageSheetId));
    }
};

// A T600SHEET or T600BLOCK row (or a built-in layout's) as the template builder takes it.
SheetRow sheetRowOf(const Recordset& rs);
BlockRow blockRowOf(const Recordset& rs);

// Loads the session's settings and template from the data database (the
// live settings rows of other stations stay as they are), and puts the
// template's rows into the data database as its reading template
// (T603ANSWER rows with EXID 0), or empties it when no template comes of
// the choice. A clear error names the sheet and the setting or row at fault.
Result<ReadingSession> openReadingSession(const Connection& dataDb, const ReadingSessionRequest& request);

// Writes the value of each row into the data database as the sheet reader
// settles it (SheetReadRequest::valueSettled): reading writes the page's
// template rows, sorting the test-identifier rows ("Info1") of the test's
// answer key (of the template when no test is in force). The writes share
// one transaction, committed whenever the operator is about to be asked and
// when the sheet ends (or, for sheets stored in a group, with the group), so
// a prompt finds the values settled so far in the table without a disk sync
// for every row.
class TemplateValueWriter
{
public:
    enum class Rows
    {
        Template,       // reading
        TestIdentifier, // sorting
    };
    TemplateValueWriter(const Connection& dataDb, const ReadingSession& session, Rows rows);
    ~TemplateValueWriter();
    TemplateValueWriter(const TemplateValueWriter&) = delete;
    TemplateValueWriter& operator=(const TemplateValueWriter&) = delete;

    // The value of `row` of page `pageSheetId`, read for test `testId` (0: none in force).
    void write(qint64 pageSheetId, qint64 testId, const TemplateRow& row, const QString& value);
    // Reading: writes the values of page `pageSheetId` that differ from what
    // was written into their rows, i.e. the operator's corrections at the
    // verification grid; the rest are in their rows already.
    void writeCorrections(qint64 pageSheetId, const std::vector<BlockValue>& values);
    // The first failure of a write since the last commit, which stays to be
    // reported by the commit.
    Status failure() const;
    // Commits what was written since the last commit; the first failure of
    // a write or of the commit since then.
    Status commit();

private:
    Result<std::vector<qint64>> rowIds(qint64 pageSheetId, qint64 testId, const TemplateRow& row);
    // False, with the failure kept, when the write failed.
    bool writeRow(qint64 id, const QString& value);

    Connection m_db;
    const ReadingSession& m_session;
    Rows m_rows;
    std::map<std::pair<qint64, qint64>, std::vector<qint64>> m_testIdentifierRows; // (sheet, test) -> IDs
    std::map<qint64, QString> m_written; // template row ID -> the value last written into it
    std::unique_ptr<TransactionGuard> m_open;
    std::optional<Error> m_failure;
};

// The read mode the program settings offer (setting 55), Alert when unset.
Result<ReadMode> storedDefaultReadMode(const Connection& dataDb);

} // namespace vendrel
