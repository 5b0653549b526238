#pragma once

#include "platform/Error.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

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
// False when install.ini names no supervisor password: none is built in.
bool checkSupervisorPassword(const QString& entered);
// Supervised mode needs the supervisor password in install.ini: the
// failure names the key and the file.
Status checkSupervisedSetup();

// The panel password a new data database starts with: Security/DefaultPanelPassword
// of install.ini, else the one the program ships with.
QString defaultPanelPassword();
// True for the shipped panel password and the installation's default one:
// passwords known outside the database, which a protected installation
// must replace at its first protected login.
bool isDefaultPanelPassword(const QString& password);

// Compares with GPANELPWD. When GPANELPWD still holds the password itself
// and it matches, GPANELPWD and the version row's CRIT4 are replaced by its
// hash (a failure to write the row is logged and does not refuse the login).
bool checkPanelPassword(const QString& entered);

// Writes the hash of a new panel password to the version row on dataConnection, then
// sets GPANELPWD to it. On failure nothing changes.
Status storePanelPassword(const QString& newPassword);

// Writes the protection switch (CRIT3 1 or 0) to the version row on dataConnection,
// then sets panelPasswordProtected. On failure nothing changes.
Status storePasswordProtection(bool on);

// The failed attempts of one password prompt. Each failure waits longer
// before the next try (1, 2, 4, 8, 16 s), and after MaxFailures the prompt
// closes, so that a password cannot be guessed at typing speed.
class PasswordAttempts
{
public:
    static constexpr int MaxFailures = 5;
    using Wait = std::function<void(std::chrono::milliseconds)>;

    // Counts a failure and waits its delay; true when the prompt must close.
    bool recordFailure();
    int failures() const { return m_failures; }
    // The wait after the n-th failure.
    static std::chrono::milliseconds delayAfter(int failures);
    // How every prompt waits (by default an event loop that lets no input
    // through); tests put in one that does not sleep. Gives the previous one.
    static Wait setWait(Wait wait);
    // Waits as every prompt does: for a prompt whose count is kept elsewhere.
    static void wait(std::chrono::milliseconds delay);

private:
    int m_failures = 0;
};

// Commands that delete or reset data ask for the panel password first when
// protection is on. The windows' password dialog answers (installed at
// start-up); tests install an answer of their own. With protection on and
// nobody to ask, the command is refused.
using PanelPasswordAsker = std::function<bool(QWidget* owner)>;
void setPanelPasswordAsker(PanelPasswordAsker asker);
// True when protection is off or the operator gave the panel password.
bool panelPasswordGranted(QWidget* owner);

// Exports that lock their file with the panel password need the password
// itself, which the program keeps only as a hash: this asker gives the text
// the operator typed, or nothing when the prompt was cancelled. The windows'
// password dialog answers; tests install an answer of their own.
using PanelPasswordEntryAsker = std::function<std::optional<QString>(QWidget* owner)>;
void setPanelPasswordEntryAsker(PanelPasswordEntryAsker asker);

// The open password of a file an export writes: `given` when the caller
// has one; with none given and protection on, the panel password, asked for
// and checked (checkPanelPassword); with protection off, none (empty). Fails
// when protection is on and the operator cancels, types a wrong password,
// or nobody can be asked: the export must then not be written unlocked.
Result<QString> exportOpenPassword(const QString& given, QWidget* owner);

} // namespace vendrel
