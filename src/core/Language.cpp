/*
 * Keeps the texts of one language in the recordset runState().languageRows and looks them up by
 * number. loadLanguage fills it; while it is closed or empty, languageText answers with its
 * default. A lookup moves the recordset's current row, which languageText then reads.
 */
#include "core/Language.h"

#include "core/Database.h"
#include "core/RunState.h"

namespace vendrel {

Status loadLanguage(int language)
{
    RunState& rs = runState();
    auto opened = database().openRecordset(
        QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=5000 AND CRIT1=? ORDER BY ID"),
        rs.dataConnection, {language});
    if (!opened) return opened.error();
    rs.languageRows = *opened;
    if (rs.languageRows.recordCount() > 0) rs.languageRows.moveFirst();
    return {};
}

bool findLanguageRow(int number)
{
    Recordset& langRs = runState().languageRows;
    if (!langRs.isOpen() || langRs.recordCount() == 0) return false;
    langRs.moveFirst();
    const int crit2 = langRs.fieldIndex(QStringLiteral("CRIT2"));
    if (crit2 < 0) return false;
    // Compared as doubles, so a 12.4 does not pass for 12 through rounding; a Null never matches,
    // not even number 0.
    return langRs.find([crit2, number](const Recordset& r) {
        const QVariant v = r.value(crit2);
        bool ok = false;
        const double d = v.toDouble(&ok);
        return !v.isNull() && ok && d == number;
    });
}

QString languageText(int number, const QString& defaultText)
{
    if (!findLanguageRow(number)) return defaultText;
    const QVariant text = runState().languageRows.value(QStringLiteral("DESCR"));
    if (text.isNull()) return defaultText;
    return text.toString();
}

} // namespace vendrel
