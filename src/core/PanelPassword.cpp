/*
 * Hashes and checks the panel and supervisor passwords, slows repeated failures and guards
 * commands and exports behind a prompt. Checks meet in verifyPassword, which takes a hash or plain
 * text; changes to the stored password or the protection switch go through updateVersionRow to the
 * database and are mirrored in RunState, which later checks read. The prompts themselves are
 * function objects held in function-local statics, so this code needs no dialog, and they have to
 * be installed before a protected command can be granted.
 */
#include "core/PanelPassword.h"
#include "platform/Errors.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/RunState.h"

#include <QEventLoop>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vendrel {

namespace {

const QString Prefix = QStringLiteral("PBKDF2$sha256$");
constexpr int KeyLength = 32;
constexpr int SaltLength = 16;

// The panel password every new data database starts with, unless
// install.ini names another (Security/DefaultPanelPassword).
const QString ShippedPanelPassword = QStringLiteral("qorvit");

const QString VersionRowSql = QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=610 AND ID=0");

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Tells a hash from plain text. The output is filled only after all checks have passed, so a
// refused string leaves it untouched; a null output asks for the test alone.
bool parse(const QString& stored, Parsed* out)
{
    if (!stored.startsWith(Prefix)) return false;
    const QStringList parts = stored.mid(Prefix.size()).split(QLatin1Char('$'));
    // Base64 has no $ in its alphabet, so a well-formed hash splits into exactly iterations, salt
    // and key.
    if (parts.size() != 3) return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    // The upper bound limits the work a stored string can demand. A count given to hashPassword
    // has to stay within it for the result to be recognised here.
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.isEmpty()) return false;
    if (out) {
        out->iterations = iterations;
        out->salt = salt.decoded;
        out->key = key.decoded;
    }
    return true;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              quint64(length));
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Opens the version row, lets edit change it and writes it back.
Status updateVersionRow(const std::function<void(Recordset&)>& edit)
{
    RunState& st = runState();
    auto rs = database().openRecordset(VersionRowSql, st.dataConnection);
    if (!rs) return rs.error();
    // A missing row is reported as an error, so callers do not take an edit that never happened
    // for a stored one.
    if (rs->eof()) return errors::noCurrentRecord();
    rs->moveFirst();
    edit(*rs);
    return rs->updateBatch();
}

} // namespace

QString hashPassword(const QString& password, int iterations)
{
    iterations = std::max(1, iterations);
    QByteArray salt(SaltLength, Qt::Uninitialized);
    // fillRange writes 32-bit words: 16 / 4 = 4 words cover the salt. SaltLength has to stay a
    // multiple of 4, or the last bytes would remain uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltLength / 4);
    const QByteArray key = derive(password, salt, iterations, KeyLength);
    return Prefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool isPasswordHash(const QString& stored)
{
    return parse(stored, nullptr);
}

bool verifyPassword(const QString& entered, const QString& stored)
{
    Parsed p;
    // The derived length follows the stored key, not KeyLength, so hashes made with another length
    // still verify after that constant changes.
    if (parse(stored, &p)) return sameBytes(derive(entered, p.salt, p.iterations, int(p.key.size())), p.key);
    return sameBytes(entered.toUtf8(), stored.toUtf8());
}

namespace {

QString supervisorPassword()
{
    return InstallSettings::value(runState().appPath, QString::fromLatin1(SupervisorPasswordKey)).toString();
}

} // namespace

bool checkSupervisorPassword(const QString& entered)
{
    // No password is built in: without the setting nobody passes.
    const QString stored = supervisorPassword();
    // Has to come before verifyPassword, where an empty entry would equal an empty stored text.
    if (stored.isEmpty()) return false;
    return verifyPassword(entered, stored);
}

Status checkSupervisedSetup()
{
    const RunState& st = runState();
    if (!st.install.supervised || !supervisorPassword().isEmpty()) return {};
    return Error(-1,
                 QStringLiteral("Supervised mode needs a supervisor password.\rSet %1 in %2.")
                     .arg(QString::fromLatin1(SupervisorPasswordKey), InstallSettings::filePath(st.appPath)));
}

QString defaultPanelPassword()
{
    const QString configured =
        InstallSettings::value(runState().appPath, QStringLiteral("Security/DefaultPanelPassword"))
            .toString();
    return configured.isEmpty() ? ShippedPanelPassword : configured;
}

bool isDefaultPanelPassword(const QString& password)
{
    // The shipped password counts as a default even when install.ini names another one.
    return password == ShippedPanelPassword || password == defaultPanelPassword();
}

bool checkPanelPassword(const QString& entered)
{
    RunState& st = runState();
    if (!verifyPassword(entered, st.GPANELPWD)) return false;
    if (!isPasswordHash(st.GPANELPWD)) {
        const QString hash = hashPassword(entered);
        // Memory takes the hash before the row is written, so it keeps the hash even if the write
        // fails. storePanelPassword works the other way round, because there the old password has
        // to stay in force on failure.
        st.GPANELPWD = hash;
        const Status s =
            updateVersionRow([&hash](Recordset& rs) { rs.setValue(QStringLiteral("CRIT4"), hash); });
        if (!s) logError(QStringLiteral("OMRLOGIN-LOGIN"), s.error());
    }
    return true;
}

Status storePanelPassword(const QString& newPassword)
{
    const QString hash = hashPassword(newPassword);
    const Status s = updateVersionRow([&hash](Recordset& rs) { rs.setValue(QStringLiteral("CRIT4"), hash); });
    if (s) runState().GPANELPWD = hash;
    return s;
}

namespace {

void waitWithoutInput(std::chrono::milliseconds delay)
{
    // The nested loop keeps timers and repainting alive during the delay, so other code can run
    // before this returns. User input is held back until a later loop accepts it.
    QEventLoop loop;
    QTimer::singleShot(delay, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

PasswordAttempts::Wait& currentWait()
{
    static PasswordAttempts::Wait wait = waitWithoutInput;
    return wait;
}

} // namespace

std::chrono::milliseconds PasswordAttempts::delayAfter(int failures)
{
    if (failures <= 0) return std::chrono::milliseconds(0);
    // Doubles from one second: failure 1 gives 1000 << 0 = 1000 ms, failure 3 gives 1000 << 2 =
    // 4000 ms. The cap of 4 on the shift holds the delay at 16000 ms from the fifth failure on.
    return std::chrono::milliseconds(1000LL << std::min(failures - 1, 4));
}

bool PasswordAttempts::recordFailure()
{
    ++m_failures;
    // The wait comes before the result, so the failure that closes the prompt is delayed too. An
    // empty function skips waiting but still counts.
    if (const Wait& wait = currentWait()) wait(delayAfter(m_failures));
    return m_failures >= MaxFailures;
}

void PasswordAttempts::wait(std::chrono::milliseconds delay)
{
    if (const Wait& current = currentWait()) current(delay);
}

PasswordAttempts::Wait PasswordAttempts::setWait(Wait wait)
{
    // The previous function is handed back so that a test can restore it afterwards.
    Wait previous = std::move(currentWait());
    currentWait() = std::move(wait);
    return previous;
}

Status storePasswordProtection(bool on)
{
    const Status s =
        updateVersionRow([on](Recordset& rs) { rs.setValue(QStringLiteral("CRIT3"), on ? 1 : 0); });
    if (s) runState().panelPasswordProtected = on ? 1 : 0;
    return s;
}

namespace {
PanelPasswordAsker& currentAsker()
{
    static PanelPasswordAsker asker;
    return asker;
}
} // namespace

void setPanelPasswordAsker(PanelPasswordAsker asker)
{
    currentAsker() = std::move(asker);
}

bool panelPasswordGranted(QWidget* owner)
{
    // Decided before the asker is looked at, so unprotected installations work with none
    // installed.
    if (runState().panelPasswordProtected == 0) return true;
    const PanelPasswordAsker& asker = currentAsker();
    // Calling an empty std::function would throw; testing it first turns a missing asker into a
    // refusal.
    return asker && asker(owner);
}

namespace {
PanelPasswordEntryAsker& currentEntryAsker()
{
    static PanelPasswordEntryAsker asker;
    return asker;
}
} // namespace

void setPanelPasswordEntryAsker(PanelPasswordEntryAsker asker)
{
    currentEntryAsker() = std::move(asker);
}

Result<QString> exportOpenPassword(const QString& given, QWidget* owner)
{
    // A password from the caller is used as it is, without a check against the panel password.
    if (!given.isEmpty()) return given;
    if (runState().panelPasswordProtected == 0) return QString();
    const PanelPasswordEntryAsker& asker = currentEntryAsker();
    // A missing asker and a cancelled prompt both end as nullopt and share one error.
    const std::optional<QString> entered = asker ? asker(owner) : std::nullopt;
    if (!entered) return Error(0, QStringLiteral("The export needs the panel password to lock its file"));
    if (!checkPanelPassword(*entered)) return Error(0, QStringLiteral("The panel password is wrong"));
    // The typed text is returned because the hash in GPANELPWD cannot be turned back into a
    // password.
    return *entered;
}

} // namespace vendrel
