/*
 * Describes the panels of the preferences window as data: titles, grid columns, allowed actions,
 * the SQL that loads their rows and the starting values of a new row. panelDefinition needs only
 * the panel number, while panelQuery and newRowValues are steered by the caller's PanelChoice.
 * Both pass the report group code through splitReportGroup, so a new report row gets the group
 * numbers the query selects by. The filters of the one and the values of the other must stay in
 * step, or a stored new row would not show in its panel. Nothing is written to the database here.
 */
#include "examsetup/PreferencePanels.h"

#include "core/Database.h"

#include <QStringList>

namespace vendrel {

namespace {

// num, den and offset feed PanelColumn::width. In a grid 10000 wide the settings columns get 400,
// 10000 * 3 / 5 - 700 = 5300 and 4000, together 9700; the offsets of the other panels also add up
// to -300. The texts are read as Latin-1, so a caption must not hold characters outside it.
PanelColumn column(const char* field, int number, const char* caption, int num, int den, int offset,
                   bool locked)
{
    // Filled by position, so the order here must follow the member order of PanelColumn.
    return PanelColumn{
        QString::fromLatin1(field), number, QString::fromLatin1(caption), num, den, offset, locked};
}

// A list of whole numbers separated by commas, blanks allowed around them.
std::optional<QList<qint64>> numberList(const QString& text)
{
    QList<qint64> ids;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        // split keeps empty parts, so an empty text, "28,,49" and a trailing comma all end here:
        // the whole list is refused, not shortened.
        if (!ok) return std::nullopt;
        ids << id;
    }
    return ids;
}

// The test whose question links the panel shows, named by MASTERIDS.
Result<qint64> questionLinksTest(const PanelChoice& c)
{
    bool ok = false;
    // The whole text must be one number: " 12 " passes, while "12,13" and an empty text are
    // refused.
    const qint64 test = c.masterIds.trimmed().toLongLong(&ok);
    if (!ok) return Error(-1, QStringLiteral("No test was given for its question links."));
    return test;
}

} // namespace

// Each case sets only what differs from the defaults of PanelDefinition, so an action a case does
// not name stays switched off. The field names must be ones that panelQuery's statement returns
// for the same panel.
std::optional<PanelDefinition> panelDefinition(int panel)
{
    PanelDefinition d;
    switch (panel) {
    case panels::Settings:
        d.titleNumber = 824;
        d.title = QStringLiteral("SETTINGS > DUZ PREFERENCES PANEL");
        // SETNM is not a table column but the alias panelQuery builds from NAME and CRIT6, so
        // there is no single field an edit could be written to.
        d.columns = {column("ID", 310, "ID", 0, 1, 400, true),
                     column("SETNM", 814, "PARAMETER", 3, 5, -700, true),
                     column("DESCR", 214, "VALUE", 2, 5, 0, false)};
        d.keyFields = {QStringLiteral("DESCR")};
        d.helpModuleId = 15;
        d.helpTopicId = 91;
        return d;
    case panels::Subjects:
        d.titleNumber = 825;
        d.title = QStringLiteral("SETTINGS > SUBJECT MASTER PANEL");
        d.columns = {column("ID", 815, "ORDER", 1, 10, 0, true),
                     column("NAME", 179, "SUBJECT/SECTION", 9, 10, -300, false)};
        d.canPrint = d.canDeleteRows = d.canAddRows = true;
        d.keyFields = {QStringLiteral("NAME")};
        d.helpModuleId = 21;
        d.helpTopicId = 114;
        return d;
    case panels::TopicTags:
        d.titleNumber = 826;
        d.title = QStringLiteral("SETTINGS > TOPIC TAGS PANEL");
        d.columns = {column("ID", 815, "ORDER", 1, 10, 0, true),
                     column("NAME", 816, "TOPIC", 9, 10, -300, false)};
        d.canPrint = d.canDeleteRows = d.canAddRows = true;
        d.keyFields = {QStringLiteral("NAME")};
        d.helpModuleId = 22;
        d.helpTopicId = 117;
        return d;
    case panels::Reports:
        d.titleNumber = 827;
        d.title = QStringLiteral("SETTINGS > REPORT SETTINGS PANEL");
        // The report group has no column of its own: CRIT1 and CRIT3 of a new row come from the
        // chosen group, through newRowValues.
        d.columns = {column("ID", 310, "ID", 0, 1, 400, true),
                     column("NAME", 817, "REPORT TITLE", 4, 5, -700, false),
                     column("CRIT4", 818, "REPORT FILE NAME", 1, 5, 0, false)};
        d.canPrint = d.canDeleteRows = d.canAddRows = true;
        d.keyFields = {QStringLiteral("NAME"), QStringLiteral("CRIT4")};
        d.helpModuleId = 15;
        d.helpTopicId = 93;
        return d;
    case panels::QuestionLinks:
        d.titleNumber = 829;
        d.title = QStringLiteral("ANSWER KEY > QUESTION LINKING");
        d.columns = {column("QNO", 819, "QUESTION NO.", 4, 5, -300, false),
                     column("LQNO", 820, "LINKED TO QUESTION NO.", 1, 5, 0, false)};
        d.canDeleteRows = d.canAddRows = true;
        d.keyFields = {QStringLiteral("QNO"), QStringLiteral("LQNO")};
        d.storesIncompleteRows = false;
        d.helpModuleId = 22;
        d.helpTopicId = 118;
        return d;
    case panels::BankLocations:
        d.titleNumber = 828;
        d.title = QStringLiteral("SETTINGS > BANK PREFERENCES PANEL");
        d.columns = {column("ID", 310, "ID", 0, 1, 400, true),
                     column("NAME", 821, "QBANK SUBJECT NAME", 1, 3, -700, false),
                     column("CRIT4", 822, "QBANK DATABASE NAME", 1, 3, 0, false),
                     column("DESCR", 823, "QBANK DATA PATH", 1, 3, 0, false)};
        d.canDeleteRows = d.canAddRows = true;
        d.keyFields = {QStringLiteral("NAME"), QStringLiteral("CRIT4"), QStringLiteral("DESCR")};
        d.helpModuleId = 31;
        return d;
    }
    return std::nullopt;
}

QList<ReportGroup> reportGroups()
{
    // Each code holds the CRIT1 and CRIT3 of its rows: "2,1", "2,2" and "2,3" share CRIT1 2 and
    // are told apart by CRIT3.
    return {{QStringLiteral("1,0"), QStringLiteral("MARK LIST")},
            {QStringLiteral("2,1"), QStringLiteral("ANALYSIS - QUESTION RESPONSE")},
            {QStringLiteral("9,0"), QStringLiteral("ANALYSIS - QUESTION STATISTICS")},
            {QStringLiteral("2,3"), QStringLiteral("ANALYSIS - TEST STATISTICS")},
            {QStringLiteral("3,0"), QStringLiteral("ANALYSIS - PSYCHOMETRIC")},
            {QStringLiteral("6,0"), QStringLiteral("GRAPHICAL- BRIEF CHART")},
            {QStringLiteral("2,2"), QStringLiteral("GRAPHICAL- TEST PERFORMANCE")},
            {QStringLiteral("7,0"), QStringLiteral("ANSWER KEY")},
            {QStringLiteral("5,0"), QStringLiteral("ABSENT LIST")}};
}

// Text that is no number counts as 0 instead of failing: "2,3" gives 2 and 3, "x,1" gives 0 and 1.
// Only the first comma separates, so in "1,2,3" the rest "2,3" is no number and the sub-group
// becomes 0.
std::pair<int, int> splitReportGroup(const QString& code)
{
    const int comma = code.indexOf(QLatin1Char(','));
    if (comma < 0) return {int(qint16(code.trimmed().toDouble())), 0};
    return {int(qint16(code.left(comma).trimmed().toInt())),
            int(qint16(code.mid(comma + 1).trimmed().toInt()))};
}

// Values taken from the choice are bound, not written into the text; params must follow the order
// of the question marks in sql.
Result<PanelQuery> panelQuery(const PanelChoice& c)
{
    PanelQuery q;
    switch (c.panel) {
    case panels::Settings: {
        QString list = c.masterIds.trimmed();
        if (list.isEmpty()) {
            // The home screen's settings.
            list = QStringLiteral("28,49,56,73");
            // Added only to the home screen's list; a list passed in masterIds is not extended.
            if (c.supervised && !c.station) list += QStringLiteral(",67,68,69,70");
        }
        const auto ids = numberList(list);
        if (!ids) return Error(-1, QStringLiteral("The list of settings is not a list of numbers: ") + list);
        QStringList marks;
        for (qint64 id : *ids) {
            // Without a sheet the three parts of a sheet's margins text are not shown.
            if (c.sheetId <= 0 && (id == 1 || id == 21 || id == 33)) continue;
            // The mark and its parameter are added together, after the skip above, so that both
            // lists stay equally long.
            marks << QStringLiteral("?");
            q.params << id;
        }
        // Joining with NULL gives NULL, so COALESCE keeps the name when one of its halves is
        // missing.
        q.sql = QStringLiteral(
            "SELECT ID, COALESCE(NAME,'') || COALESCE(CRIT6,'') AS SETNM, MSTID, CRIT1, CRIT2, "
            "CRIT3, CRIT4, CRIT5, CRIT6, DT1, DT2, DESCR FROM T000MASTER WHERE MSTID=602");
        // Without a sheet, a list such as "1,21,33" leaves no number after the skips. Standard SQL
        // has no empty IN list, so a condition that is false for every row gives an empty panel
        // instead.
        if (marks.isEmpty())
            q.sql += QStringLiteral(" AND 1=0");
        else
            q.sql += QStringLiteral(" AND ID IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        q.sql += QStringLiteral(" ORDER BY ID");
        return q;
    }
    case panels::Subjects:
        q.sql = QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 ORDER BY ID");
        return q;
    case panels::TopicTags:
        q.sql = QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=603 ORDER BY ID");
        return q;
    case panels::Reports: {
        const auto [group, sub] = splitReportGroup(c.reportGroup);
        q.sql = QStringLiteral(
            "SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT2=0 AND CRIT1=? AND CRIT3=? ORDER BY ID");
        // The code "2,3" selects CRIT1=2 and CRIT3=3.
        q.params = {group, sub};
        return q;
    }
    case panels::QuestionLinks: {
        const Result<qint64> test = questionLinksTest(c);
        if (!test) return test.error();
        q.sql = QStringLiteral("SELECT * FROM T604LINKQ WHERE EXID=? ORDER BY QNO");
        q.params = {*test};
        return q;
    }
    case panels::BankLocations:
        q.sql = QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701 ORDER BY ID");
        return q;
    }
    return Error(-1, QStringLiteral("The preferences window has no panel %1.").arg(c.panel));
}

// The ID is one above the highest, so gaps are not filled: with 1, 2 and 5 present the new row
// gets 6. The number is not reserved; a second call before the row is stored returns it again.
Result<QVariantMap> newRowValues(const Connection& db, const PanelChoice& c)
{
    auto nextIdWhere = [&db](const QString& where, const QVariantList& params) -> Result<qint64> {
        auto rs =
            database().query(QStringLiteral("SELECT MAX(ID) FROM T000MASTER WHERE ") + where, db, params);
        if (!rs.ok()) return rs.error();
        // MAX over no rows is NULL, which reads as 0, so the first row of a list gets 1.
        const double highest = rs->eof() ? 0 : rs->value(0).toDouble();
        return highest > 0 ? qint64(highest) + 1 : 1;
    };
    QVariantMap row;
    // where names the rows the new number is counted over. row is assigned only once the number is
    // known, so a failed query leaves it empty.
    auto master = [&](int mstid, int crit1, int crit3, const QString& where,
                      const QVariantList& params) -> Status {
        const auto id = nextIdWhere(where, params);
        if (!id.ok()) return id.error();
        row = {{QStringLiteral("ID"), *id},
               {QStringLiteral("MSTID"), mstid},
               {QStringLiteral("CRIT1"), crit1},
               {QStringLiteral("CRIT2"), 0},
               {QStringLiteral("CRIT3"), crit3}};
        return {};
    };
    Status st;
    switch (c.panel) {
    case panels::Subjects:
        st = master(600, 0, 0, QStringLiteral("MSTID=600 AND CRIT1=0"), {});
        break;
    case panels::TopicTags:
        st = master(603, 0, 0, QStringLiteral("MSTID=603"), {});
        break;
    case panels::Reports: {
        // Counted over every CRIT2, so that a new row never takes the number of a hidden row of its group.
        const auto [group, sub] = splitReportGroup(c.reportGroup);
        st = master(601, group, sub, QStringLiteral("MSTID=601 AND CRIT1=? AND CRIT3=?"), {group, sub});
        break;
    }
    case panels::BankLocations:
        st = master(701, 0, 0, QStringLiteral("MSTID=701"), {});
        break;
    case panels::QuestionLinks: {
        const Result<qint64> test = questionLinksTest(c);
        if (!test) return test.error();
        // A link takes no ID; EXID ties it to its test. Its key fields QNO and LQNO are still to
        // be filled in.
        row = {{QStringLiteral("EXID"), *test}};
        break;
    }
    // The settings panel ends here with an empty map and no error.
    default:
        break;
    }
    if (!st.ok()) return st.error();
    return row;
}

} // namespace vendrel
