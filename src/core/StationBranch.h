#pragma once

#include <QString>

#include <optional>

namespace vendrel {

// The online branch a reading station logged into. It belongs to the
// program folder: the keys INSTID and INSTNM of the section BRANCH of its
// Config.ini, each scrambled with the built-in key, so two program folders
// of one user (two stations, or a station beside a collector) keep their
// own branches.
struct StationBranch
{
    qint64 id = 0;
    QString name;
};

// Keeps the branch in the program folder's Config.ini (configIniFile).
void rememberStationBranch(const StationBranch& branch);

// The program folder's branch. A folder that has none yet takes the
// per-user values INSTID and INSTNM that older versions kept
// ("HKEY_CURRENT_USER\Software\Brisko\"), once, and keeps them as its own,
// so an existing station keeps its branch; nothing when neither holds one.
std::optional<StationBranch> stationBranch();

// The program folder's own station key (key STATION of the section BRANCH
// of its Config.ini), made once: the forms this station queues carry it, so
// that two stations of one branch that give a form the same number never
// replace each other's waiting forms. Empty without a Config.ini.
QString stationQueueKey();

} // namespace vendrel
