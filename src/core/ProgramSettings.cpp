/*
 * Reads and writes program settings as DESCR values of T000MASTER, picked by setting id on the
 * connection m_db. The typed readers build on value, which keeps a failed query, a missing row and
 * a stored null apart; text and number turn all three into the fallback. Logins take a second
 * layer that scrambles on writing and unscrambles on reading, so they have to go through
 * loginValue and setLoginText rather than text and setText.
 */
#include "core/ProgramSettings.h"

#include "core/Database.h"
#include "core/Scrambler.h"
#include "platform/ProgramSettingIds.h"

namespace vendrel {

Result<std::optional<QVariant>> ProgramSettings::value(int id) const
{
    auto rs = database().openRecordset(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=? AND ID=?"),
                                       m_db, {settings::MasterSettingsId, id});
    if (!rs) return rs.error();
    std::optional<QVariant> v;
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        v = rs->value(0);
    }
    rs->close();
    return v;
}

QString ProgramSettings::text(int id, const QString& fallback, Status* failure) const
{
    auto v = value(id);
    if (!v) {
        // Only the first failure is kept, so one Status can be passed through several reads and
        // checked once at the end.
        if (failure && failure->ok()) *failure = v.error();
        return fallback;
    }
    if (!v->has_value() || (*v)->isNull()) return fallback;
    return (*v)->toString();
}

int ProgramSettings::number(int id, int fallback, Status* failure) const
{
    auto v = value(id);
    if (!v) {
        if (failure && failure->ok()) *failure = v.error();
        return fallback;
    }
    if (!v->has_value() || (*v)->isNull()) return fallback;
    bool ok = false;
    // Parsing the trimmed text makes " 42 " give 42, while "4.5" or an empty string gives the
    // fallback.
    const int n = (*v)->toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

Status ProgramSettings::setText(int id, const QString& value) const
{
    // An UPDATE creates no row, so the setting's row has to exist already.
    return database().execute(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=? AND ID=?"), m_db,
                              {value, settings::MasterSettingsId, id});
}

bool ProgramSettings::holdsLogin(int id)
{
    return id == settings::ExchangeServerLogin || id == settings::UploadServerLogin;
}

Result<std::optional<QVariant>> ProgramSettings::loginValue(int id) const
{
    auto v = value(id);
    if (!v || !v->has_value() || (*v)->isNull()) return v;
    const QString stored = (*v)->toString();
    if (const std::optional<QString> clear = Scrambler::unprotectText(stored))
        return std::optional<QVariant>(QVariant(*clear));
    // Stored in clear by an older version: used as it is, and kept scrambled from now on.
    if (!stored.isEmpty()) {
        // If the scrambled form cannot be written, the read fails as well, although the clear
        // value is at hand.
        if (Status s = setLoginText(id, stored); !s) return s.error();
    }
    return v;
}

Status ProgramSettings::setLoginText(int id, const QString& value) const
{
    return setText(id, Scrambler::protectText(value));
}

Status ProgramSettings::protectStoredLogins() const
{
    for (int id : {settings::ExchangeServerLogin, settings::UploadServerLogin}) {
        // Reading is enough, since loginValue rewrites clear text on the way. The first error ends
        // the loop and leaves the later login unvisited.
        auto v = loginValue(id);
        if (!v) return v.error();
    }
    return {};
}

} // namespace vendrel
