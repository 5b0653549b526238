#include "reading/ReadingSession.h"
#include "platform/Errors.h"

#include "core/ProgramSettings.h"

#include "core/Database.h"
#include "core/TestSheet.h"
#include "layout/CheckTemplate.h"
#include "layout/LayoutRepository.h"
#include "platform/ProgramSettingIds.h"
#include "platform/SheetSettingsItems.h"
#include "platform/db/Recordset.h"
#include "platform/db/TransactionGuard.h"

#include <QVariantList>

#include <algorithm>
#include <optional>

namespace vendrel {

namespace {

constexpr int kProgramSettingsGroup = settings::MasterSettingsId;
constexpr int kBuiltInLayoutsSetting =
    settings::OperationPanel; // 1: the layouts come from the built-in layouts

QString sheetLabel(qint64 sheetId, const QString& name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("sheet %1").arg(sheetId)
                                    : QStringLiteral("sheet \"%1\" (%2)").arg(name.trimmed()).arg(sheetId);
}

Error sheetNotFound(qint64 sheetId, const QString& why)
{
    return Error(TemplateMessage::SheetDataNotFound,
                 QStringLiteral("SHEET DATA NOT FOUND! Sheet %1%2.").arg(sheetId).arg(why));
}

// A stored layout refused because the operation panel setting reads the
// built-in layouts only: the sheet data is there, so the message leads with
// the setting that refuses it and names the way back.
Error builtInLayoutsOnly(qint64 sheetId, const QString& whose)
{
    return Error(TemplateMessage::SheetDataNotFound,
                 QStringLiteral("Setting %3 \"OPERATION PANEL [0=STANDARD;1=KELVARD]\" is 1, which reads the "
                                "built-in layouts only, and sheet %1%2 is a layout of this installation. "
                                "Set it to 0 under Settings on the home screen to read this sheet.")
                     .arg(sheetId)
                     .arg(whose)
                     .arg(kBuiltInLayoutsSetting));
}

// Everything the session reads goes through read-only queries: opening a
// session writes nothing.
Result<Recordset> readRows(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    return database().query(sql, db, params);
}

Result<ProgramSettingTexts> loadProgramSettings(const Connection& db)
{
    auto rs = readRows(db, QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=? ORDER BY ID"),
                       {kProgramSettingsGroup});
    if (!rs) return rs.error();
    ProgramSettingTexts program;
    for (; !rs->eof(); rs->moveNext()) // a second row of one ID does not replace the first
        program.emplace(rs->value(QStringLiteral("ID")).toInt(), rs->text(QStringLiteral("DESCR")));
    return program;
}

} // namespace

Result<ReadMode> storedDefaultReadMode(const Connection& dataDb)
{
    auto program = loadProgramSettings(dataDb);
    if (!program) return program.error();
    return defaultReadMode(*program);
}

namespace {

// The sheet identifiers of the layout: the chosen sheet, and with duplex its
// back page, the next identifier.
QList<qint64> layoutPageIds(qint64 sheetId, bool duplex)
{
    QList<qint64> ids{sheetId};
    if (duplex) ids << sheetId + 1;
    return ids;
}

QVariantList pageIds(qint64 sheetId, bool duplex)
{
    QVariantList ids;
    for (qint64 id : layoutPageIds(sheetId, duplex))
        ids << id;
    return ids;
}

QString placeholders(const QVariantList& ids)
{
    return ids.size() == 1 ? QStringLiteral("=?") : QStringLiteral(" IN (?, ?)");
}

SheetRow sheetRowOfLayout(const LayoutSheet& sheet)
{
    SheetRow row;
    row.sheetId = sheet.SheetID;
    row.sheetName = sheet.SheetNm;
    row.bubbleWidth = sheet.BxWdth;
    row.bubbleHeight = sheet.BxHght;
    row.gridColumns = storedWholeNumber(sheet.ShtWd);
    row.gridRows = storedWholeNumber(sheet.ShtHt);
    row.spacingH = sheet.BxDistH;
    row.spacingV = sheet.BxDistV;
    row.sheetDpi = sheet.SheetDPI;
    row.sheetOpts = sheet.SheetOpts;
    return row;
}

BlockRow blockRowOfLayout(const LayoutBlock& block)
{
    BlockRow row;
    row.sheetId = block.SheetID;
    row.blockId = block.BlockID;
    row.name = block.name;
    row.boxX = storedWholeNumber(block.BoxX);
    row.boxY = storedWholeNumber(block.BoxY);
    row.hor = block.across;
    row.ver = block.down;
    row.blockType = block.Blocktype;
    return row;
}

LayoutSource sourceOf(bool builtIn)
{
    return builtIn ? LayoutSource::BuiltIn : LayoutSource::Tables;
}

// The subjects of a test in the order of the table's key (test, subject),
// the order a lookup of one test returns them in.
Result<std::vector<SubjectRow>> loadSubjects(const Connection& db, qint64 testId)
{
    auto rs = readRows(
        db, QStringLiteral("SELECT SUBID, QCOUNT FROM T606SUBJECT WHERE EXID=? ORDER BY SUBID"), {testId});
    if (!rs) return rs.error();
    std::vector<SubjectRow> subjects;
    for (; !rs->eof(); rs->moveNext()) {
        SubjectRow s;
        s.subjectId = rs->value(QStringLiteral("SUBID")).toLongLong();
        s.questionCount = rs->value(QStringLiteral("QCOUNT")).toInt();
        subjects.push_back(s);
    }
    return subjects;
}

// The first value of the first row, or nothing.
Result<std::optional<qint64>> firstId(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto rs = readRows(db, sql, params);
    if (!rs) return rs.error();
    if (rs->eof() || rs->value(0).isNull()) return std::optional<qint64>();
    return std::optional<qint64>(rs->value(0).toLongLong());
}

Result<std::vector<AllowedCharactersRow>> loadAllowedCharacters(const Connection& db, qint64 sheetId,
                                                                bool duplex)
{
    const QVariantList ids = pageIds(sheetId, duplex);
    auto rs = readRows(db,
                       QStringLiteral("SELECT CRIT1, ID, DESCR FROM T000MASTER WHERE MSTID=613 AND CRIT1") +
                           placeholders(ids) + QStringLiteral(" ORDER BY CRIT1, ID"),
                       ids);
    if (!rs) return rs.error();
    std::vector<AllowedCharactersRow> rows;
    for (; !rs->eof(); rs->moveNext()) {
        AllowedCharactersRow r;
        r.sheetId = rs->value(QStringLiteral("CRIT1")).toLongLong();
        r.blockId = rs->value(QStringLiteral("ID")).toInt();
        if (!rs->isNull(QStringLiteral("DESCR"))) r.list = rs->text(QStringLiteral("DESCR"));
        rows.push_back(r);
    }
    return rows;
}

// The layout's double-mark blocks of one page: block id -> suffix.
Result<std::map<QString, QString>> loadDoubleMarkSuffixes(const Connection& db, qint64 sheetId)
{
    auto rs = readRows(db,
                       QStringLiteral("SELECT NAME, CRIT5 FROM T000MASTER WHERE MSTID=611 AND CRIT1=? "
                                      "AND CRIT4=?"),
                       {sheetId, QStringLiteral("DBL")});
    if (!rs) return rs.error();
    std::map<QString, QString> suffixes;
    for (; !rs->eof(); rs->moveNext())
        suffixes.emplace(rs->text(QStringLiteral("NAME")).trimmed(), rs->text(QStringLiteral("CRIT5")));
    return suffixes;
}

Result<ReadingSettings> settingsOfSheet(const SheetRow& sheet, const ProgramSettingTexts& program)
{
    // With neither a text of its own nor program settings to fall back on,
    // every value would be a silent default: refuse to read with that.
    if (!SheetSettingsText::isPresent(sheet.sheetOpts) && program.empty())
        return Error(-1,
                     QStringLiteral("The reading settings of %1 are empty: the sheet has no settings text "
                                    "(SHEETOPTS) and the program settings (MSTID 602) hold no rows.")
                         .arg(sheetLabel(sheet.sheetId, sheet.sheetName)));
    SheetSettingsSource source;
    source.sheetId = sheet.sheetId;
    source.sheetName = sheet.sheetName;
    source.sheetOpts = sheet.sheetOpts;
    source.program = program;
    return loadReadingSettings(source);
}

// The template's own failures carry only their message text; say which
// layout they concern.
Error namedTemplateError(const Error& e, qint64 sheetId, const QString& sheetName, qint64 testId)
{
    if (e.number < TemplateMessage::DuplexTestNotFound || e.number > TemplateMessage::SheetDataInvalid ||
        e.description.contains(QStringLiteral("sheet"), Qt::CaseInsensitive))
        return e;
    QString where = sheetLabel(sheetId, sheetName);
    if (testId > 0) where += QStringLiteral(", test %1").arg(testId);
    return Error(e.number, e.description + QStringLiteral(" (") + where + QStringLiteral(")"));
}

} // namespace

SheetRow sheetRowOf(const Recordset& rs)
{
    return sheetRowOfLayout(LayoutSheet::fromRecord(rs));
}

BlockRow blockRowOf(const Recordset& rs)
{
    return blockRowOfLayout(LayoutBlock::fromRecord(rs));
}

namespace {

// `rowsSoFar`: the template rows the rebuild added before it failed.
Result<ReadingSession> loadReadingSession(const Connection& dataDb, const ReadingSessionRequest& request,
                                          std::vector<TemplateRow>& rowsSoFar)
{
    const bool answerSheets = request.readerType == ReaderType::AnswerSheets;
    const bool seriesMode = answerSheets && !request.series.trimmed().isEmpty();
    // A server connection dropped since its last use is opened again here.
    if (Status ready = readyForUse(dataDb); !ready)
        return errors::isServerLoss(ready.error())
                   ? ready.error()
                   : Error(-1, QStringLiteral("The data database is not open."));
    if (request.readerType != ReaderType::AnswerSheets && request.readerType != ReaderType::Forms)
        return Error(-1, QStringLiteral("Unknown reader type %1.").arg(int(request.readerType)));
    if (seriesMode && request.duplex)
        return Error(-1, QStringLiteral("A series of tests is not read as duplex pairs."));
    if (answerSheets && !seriesMode && request.testId <= 0)
        return Error(343, QStringLiteral("Select Test First!"));
    if (request.readerType == ReaderType::Forms && request.sheetId <= 0)
        return Error(-1, QStringLiteral("Select Sheet First!"));
    if (seriesMode && request.sheetId <= 0)
        return Error(-1, QStringLiteral("Series %1: no sheet chosen.").arg(request.series.trimmed()));

    ReadingSession session;
    session.request = request;

    auto program = loadProgramSettings(dataDb);
    if (!program) return program.error();
    {
        const auto panel = program->find(kBuiltInLayoutsSetting);
        session.builtInLayouts = panel != program->end() && panel->second.trimmed() == QLatin1String("1");
    }
    // The read mode (setting 55) is the window's to offer when it opens: a
    // choice of sheet neither reads nor refuses it.

    // The sheet: the one chosen, or for a test the sheet of its answer key.
    qint64 sheetId = request.sheetId;
    if (answerSheets && !seriesMode) {
        session.testId = request.testId;
        if (sheetId <= 0) {
            auto keySheet = sheetOfTest(dataDb, request.testId);
            if (!keySheet) return keySheet.error();
            if (!keySheet->has_value())
                return Error(
                    TemplateMessage::SheetDataNotFound,
                    QStringLiteral("SHEET DATA NOT FOUND! Test %1 has no answer key, so its sheet is "
                                   "unknown.")
                        .arg(request.testId));
            sheetId = **keySheet;
        }
    }
    session.sheetId = sheetId;
    session.firstSheetId = sheetId;

    // The layout is read once for the whole batch.
    // A built-in layout is one page: it has no back page to read with it, so
    // only the chosen sheet is looked up and a duplex choice finds too few.
    auto layout = LayoutRepository(dataDb).load(
        layoutPageIds(sheetId, request.duplex && !session.builtInLayouts), sourceOf(session.builtInLayouts));
    if (!layout) return layout.error();
    std::vector<SheetRow> sheets;
    for (const LayoutSheet& sheet : layout->sheets)
        sheets.push_back(sheetRowOfLayout(sheet));
    const auto front =
        std::find_if(sheets.begin(), sheets.end(), [&](const SheetRow& s) { return s.sheetId == sheetId; });
    // Answer sheets read as a duplex pair: the back page is read for the
    // next test keyed on it, looked up before the pages themselves are
    // checked (a built-in layout has no back page to look up).
    if (answerSheets && request.duplex && !session.builtInLayouts) {
        auto back = firstId(dataDb,
                            QStringLiteral("SELECT TOP 1 EXID FROM T603ANSWER WHERE EXID>? AND SHEETID=? "
                                           "ORDER BY EXID"),
                            {request.testId, sheetId + 1});
        if (!back) return back.error();
        if (!back->has_value())
            return Error(TemplateMessage::DuplexTestNotFound,
                         QStringLiteral("DUPLEX TEST NOT FOUND! No test after test %1 has an answer key on "
                                        "sheet %2, the back page of %3.")
                             .arg(request.testId)
                             .arg(sheetId + 1)
                             .arg(sheetLabel(sheetId, front == sheets.end() ? QString() : front->sheetName)));
        session.backTestId = **back;
    }
    if (front == sheets.end()) {
        const QString whose =
            answerSheets && !seriesMode ? QStringLiteral(" of test %1").arg(request.testId) : QString();
        if (session.builtInLayouts) {
            // The layout may well be stored: the setting hides it.
            auto stored =
                firstId(dataDb, QStringLiteral("SELECT SHEETID FROM T600SHEET WHERE SHEETID=?"), {sheetId});
            if (!stored) return stored.error();
            if (stored->has_value()) return builtInLayoutsOnly(sheetId, whose);
            return sheetNotFound(sheetId, whose + QStringLiteral(" is not a built-in layout"));
        }
        return sheetNotFound(sheetId, whose + QStringLiteral(" no longer exists"));
    }
    session.sheetName = front->sheetName;

    TemplateSource source;
    source.readerType = request.readerType;
    source.duplex = request.duplex;
    source.sheets = sheets;
    source.recognitionLevel = request.recognitionLevel;

    if (request.duplex && sheets.size() < 2)
        return session.builtInLayouts
                   ? sheetNotFound(sheetId, QStringLiteral(" is a built-in layout, which has no back page to "
                                                           "read as a duplex pair"))
                   : sheetNotFound(sheetId + 1, QStringLiteral(" (the back page of %1) does not exist")
                                                    .arg(sheetLabel(sheetId, front->sheetName)));

    // Answer sheets: the subjects the question blocks are matched to.
    if (answerSheets) {
        if (seriesMode) {
            auto newest = firstId(dataDb,
                                  QStringLiteral("SELECT TOP 1 EXID FROM T605TEST WHERE EXID IN (SELECT EXID "
                                                 "FROM T603ANSWER WHERE SHEETID=? AND EXID<>0) AND EXTYPE=? "
                                                 "ORDER BY EXID DESC"),
                                  {sheetId, request.series.trimmed()});
            if (!newest) return newest.error();
            session.subjectTestId = newest->value_or(0);
        } else {
            session.subjectTestId = request.testId;
        }
        if (request.duplex) {
            auto backSubjects = loadSubjects(dataDb, session.backTestId);
            if (!backSubjects) return backSubjects.error();
            source.backSubjects = std::move(*backSubjects);
        }
        if (session.subjectTestId > 0) {
            auto subjects = loadSubjects(dataDb, session.subjectTestId);
            if (!subjects) return subjects.error();
            source.subjects = std::move(*subjects);
        }
    }

    for (const LayoutBlock& block : layout->blocks)
        source.blocks.push_back(blockRowOfLayout(block));

    auto allowed = loadAllowedCharacters(dataDb, sheetId, request.duplex);
    if (!allowed) return allowed.error();
    source.allowedCharacters = std::move(*allowed);

    auto suffixes = loadDoubleMarkSuffixes(dataDb, sheetId);
    if (!suffixes) return suffixes.error();
    session.doubleMarkSuffixes = std::move(*suffixes);

    auto tmpl = buildReadingTemplate(source, &rowsSoFar);
    if (!tmpl)
        return namedTemplateError(tmpl.error(), sheetId, front->sheetName,
                                  answerSheets ? session.subjectTestId : 0);
    // The rows are written before the pages' settings are read: a setting
    // that cannot be read stops the choice with the template in place.
    rowsSoFar = tmpl->rows;
    session.readingTemplate = std::move(*tmpl);

    // The reading settings of each page, from its own settings text.
    auto frontSettings = settingsOfSheet(*front, *program);
    if (!frontSettings) return frontSettings.error();
    session.settings = *frontSettings;
    session.backSettings = session.settings;
    if (request.duplex) {
        const SheetRow& backSheet = sheets[1];
        auto backSettings = settingsOfSheet(backSheet, *program);
        if (!backSettings) return backSettings.error();
        session.backSettings = *backSettings;
        auto backSuffixes = loadDoubleMarkSuffixes(dataDb, backSheet.sheetId);
        if (!backSuffixes) return backSuffixes.error();
        session.backDoubleMarkSuffixes = std::move(*backSuffixes);
    }
    return session;
}

// The template's rows as the data database keeps them.
std::vector<CheckTemplateRow> storedTemplateRows(const std::vector<TemplateRow>& templateRows)
{
    std::vector<CheckTemplateRow> rows;
    rows.reserve(templateRows.size());
    for (const TemplateRow& t : templateRows) {
        CheckTemplateRow r;
        r.id = int(rows.size()) + 1;
        r.sheetId = t.sheetId;
        r.blockId = t.blockId;
        r.basicAnswer = t.basicAnswer;
        r.boxX = t.boxX;
        r.boxY = t.boxY;
        r.hor = t.hor;
        r.ver = t.ver;
        r.blockType = t.blockType;
        r.questionNumber = t.questionNumber;
        r.subjectId = t.subjectId;
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

Result<ReadingSession> openReadingSession(const Connection& dataDb, const ReadingSessionRequest& request)
{
    std::vector<TemplateRow> rowsSoFar;
    auto session = loadReadingSession(dataDb, request, rowsSoFar);
    // The data database keeps the template of the layout chosen last, which
    // the data window and the designer replace in their turn. A choice that
    // gives no template leaves it empty, but for the rows its rebuild added
    // before a test or page without blocks enough, or a page setting that
    // cannot be read, stopped it: those were written as they were added.
    qint64 firstId = 0;
    const Status stored = replaceTemplateRows(
        dataDb, storedTemplateRows(session ? session->readingTemplate.rows : rowsSoFar), &firstId);
    if (!session) return session;
    if (!stored) return stored.error();
    for (size_t i = 0; i < session->readingTemplate.rows.size(); ++i)
        session->templateRowIds.push_back(firstId + qint64(i));
    return session;
}

TemplateValueWriter::TemplateValueWriter(const Connection& dataDb, const ReadingSession& session, Rows rows)
    : m_db(dataDb), m_session(session), m_rows(rows)
{
}

TemplateValueWriter::~TemplateValueWriter()
{
    (void)commit();
}

Result<std::vector<qint64>> TemplateValueWriter::rowIds(qint64 pageSheetId, qint64 testId,
                                                        const TemplateRow& row)
{
    if (m_rows == Rows::Template) {
        const std::vector<TemplateRow>& rows = m_session.readingTemplate.rows;
        if (m_session.templateRowIds.size() != rows.size()) return std::vector<qint64>{};
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].sheetId == pageSheetId && rows[i].blockId == row.blockId)
                return std::vector<qint64>{m_session.templateRowIds[i]};
        return std::vector<qint64>{};
    }
    if (row.blockId != QLatin1String("Info1")) return std::vector<qint64>{};
    const auto key = std::make_pair(pageSheetId, testId);
    if (auto known = m_testIdentifierRows.find(key); known != m_testIdentifierRows.end())
        return known->second;
    auto rs =
        database().query(QStringLiteral("SELECT ID FROM T603ANSWER WHERE BLOCKID='Info1' AND EXID=? AND "
                                        "SHEETID=? ORDER BY ID"),
                         m_db, {testId, pageSheetId});
    if (!rs) return rs.error();
    std::vector<qint64> ids;
    for (; !rs->eof(); rs->moveNext())
        ids.push_back(rs->value(0).toLongLong());
    m_testIdentifierRows.emplace(key, ids);
    return ids;
}

void TemplateValueWriter::write(qint64 pageSheetId, qint64 testId, const TemplateRow& row,
                                const QString& value)
{
    if (m_failure) return; // the batch ends on the first failure
    auto ids = rowIds(pageSheetId, testId, row);
    if (!ids) {
        m_failure = ids.error();
        return;
    }
    // A block read blank is the empty text.
    const QString text = value.isNull() ? QStringLiteral("") : value.left(255);
    for (qint64 id : *ids)
        if (!writeRow(id, text)) return;
}

void TemplateValueWriter::writeCorrections(qint64 pageSheetId, const std::vector<BlockValue>& values)
{
    if (m_rows != Rows::Template) return;
    const std::vector<TemplateRow>& rows = m_session.readingTemplate.rows;
    if (m_session.templateRowIds.size() != rows.size()) return;
    for (const BlockValue& v : values) {
        if (m_failure) return;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TemplateRow& r) {
            return r.sheetId == pageSheetId && r.blockId == v.blockId;
        });
        if (row == rows.end()) continue;
        const qint64 id = m_session.templateRowIds[size_t(row - rows.begin())];
        const auto written = m_written.find(id);
        if (written == m_written.end() || written->second != v.value) writeRow(id, v.value);
    }
}

bool TemplateValueWriter::writeRow(qint64 id, const QString& value)
{
    if (!m_open) {
        m_open = std::make_unique<TransactionGuard>(m_db, TransactionMode::Immediate);
        if (!m_open->active()) {
            m_failure = m_open->error();
            m_open.reset();
            return false;
        }
    }
    // A null text (a value the operator emptied) is written as Null.
    if (Status st = database().execute(
            QStringLiteral("UPDATE T603ANSWER SET VAL=? WHERE ID=?"), m_db,
            {value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value), id});
        !st) {
        m_failure = st.error();
        return false;
    }
    if (m_rows == Rows::Template) m_written[id] = value;
    return true;
}

Status TemplateValueWriter::failure() const
{
    if (m_failure) return *m_failure;
    return {};
}

Status TemplateValueWriter::commit()
{
    if (m_open) {
        if (!m_open->commit() && !m_failure) m_failure = m_open->error();
        m_open.reset();
    }
    if (!m_failure) return {};
    const Error failure = *m_failure;
    m_failure.reset();
    return failure;
}

} // namespace vendrel
