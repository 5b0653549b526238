#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// Passwords of the password dialog. The panel password is kept in the
// database version row (T000MASTER, MSTID 610, ID 0: CRIT3 the protection
// switch, CRIT4 the password) as a salted PBKDF2 hash; a row written by an
// older version may still hold the password itself, which is accepted once
// and then replaced by its hash. The supervisor password is the installation
// setting "Security/SupervisorPassword" (a hash, or the password itself).

// "PBKDF2$sha256$<iterations>$<salt>$<key>", salt and key in base64. The
// count of iterations travels with the hash, so it can grow later.
inline constexpr int PasswordHashIterations = 100000;
QString hashPassword(const QString& password, int iterations = PasswordHashIterations);
bool isPasswordHash(const QString& stored);
// Exact (case-sensitive) comparison with a stored hash or stored plain text.
bool verifyPassword(const QString& entered, const QString& stored);

// The install.ini key of the supervisor password.
inline constexpr const char* SupervisorPasswordKey = "Security/SupervisorPassword";
bool checkSupervisorPassword(const QString& entered);

// Compares with GPANELPWD. When GPANELPWD still holds the password itself
// and it matches, GPANELPWD and the version row's CRIT4 are replaced by its
// hash (a failure to write the row is logged and does not refuse the login).
bool checkPanelPassword(const QString& entered);

// Writes the hash of a new panel password to the version row on GCONN, then
// sets GPANELPWD to it. On failure nothing changes.
Status storePanelPassword(const QString& newPassword);

// Writes the protection switch (CRIT3 1 or 0) to the version row on GCONN,
// then sets GPWDPROTECT. On failure nothing changes.
Status storePasswordProtection(bool on);

} // namespace vendrel
