#include "core/Startup.h"

#include "core/PanelPassword.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettingsCheck.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/MessagePresenter.h"
#include "platform/RegularFile.h"
#include "platform/db/FileUseLock.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vendrel {

namespace {

// Messages of start-up: default caption, OK, information icon.
void notice(const QString& text)
{
    messageBox().inform(text);
}

StartupOutcome endProgram(int exitCode = 1)
{
    StartupOutcome o;
    o.kind = StartupOutcome::EndProgram;
    o.exitCode = exitCode;
    return o;
}

// Two slots: "a,b" gives a and b; a value without "," fills both.
void twoSlots(const QString& value, std::array<QString, 2>& slot)
{
    if (value.contains(QLatin1Char(','))) {
        const QStringList parts = value.split(QLatin1Char(','));
        slot[0] = parts.value(0);
        slot[1] = parts.value(1);
    } else {
        slot[0] = value;
        slot[1] = value;
    }
}

bool isFileKind(int kind)
{
    return kind == DbAccess || kind == DbAccessAce || kind == DbCompact;
}

// A number from a database value; 0 for Null, empty or not a number.
int intOf(const QVariant& v)
{
    if (v.isNull()) return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok) return 0;
    return int(d);
}

// Opens a database; a server that cannot be reached is reported to the
// operator before the caller says which database it was after. `why`
// receives the cause of a failure (empty when the layer gave none).
Connection openOrTell(ConnectionTarget& request, QString* why = nullptr)
{
    auto db = database().open(request);
    if (db) return *db;
    if (why) *why = db.error().description;
    if (request.kind == DbServer) {
        const QString message = Database::connectionFailureMessage(db.error());
        if (!message.isEmpty()) showPlainMessage(message, MessageButtons::Ok, MessageIcon::Warning);
    }
    return {};
}

// Why a data database file cannot serve, or empty when nothing is seen
// wrong with it: the checks that SQLite would only answer with "unable to
// open" or with a database that seems to lack every table.
QString dataFileProblem(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists()) return QStringLiteral("The folder %1 does not exist.").arg(folder);
    if (!folderInfo.isDir()) return QStringLiteral("%1 is not a folder.").arg(folder);
    if (!info.exists()) return QStringLiteral("The file %1 does not exist.").arg(file);
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error().description;
    QFile f;
    if (Status opened = openRegularFile(f, file); !opened)
        return QStringLiteral("The file %1 cannot be read: %2").arg(file, opened.error().description);
    if (info.size() == 0) return QStringLiteral("The file %1 is empty (0 bytes).").arg(file);
    static const QByteArray sqliteHeader("SQLite format 3\0", 16);
    if (f.read(16) != sqliteHeader) return QStringLiteral("The file %1 is not a database.").arg(file);
    // The database is opened for reading and writing; SQLite would quietly
    // open a read-only file read-only, and the first change of the run would fail.
    if (::access(QFile::encodeName(file).constData(), W_OK) != 0)
        return QStringLiteral("The file %1 cannot be written to.").arg(file);
    // SQLite writes its journal beside the file.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return QStringLiteral("The folder %1 cannot be written to.").arg(folder);
    return {};
}

// A data database that start-up cannot use: the message names the file and
// the folder; the cause goes to debug.log.
void tellDataFileFailure(const QString& name, const QString& folder, const QString& file,
                         const QString& cause)
{
    const QString text = QStringLiteral("Please check data file ") + name + QLatin1Char('\r') +
                         QStringLiteral("at location ") + folder;
    logError(QStringLiteral("MAIN-OPENDB"),
             Error(-1, cause.isEmpty() ? QStringLiteral("cannot be opened") : cause), {file});
    notice(text);
}

// Opens a file-kind data database after checking the file, or tells why not.
Connection openDataFile(ConnectionTarget& request, const QString& file)
{
    QString cause = dataFileProblem(file);
    Connection db;
    if (cause.isEmpty()) db = openOrTell(request, &cause);
    if (!db.isOpen()) tellDataFileFailure(request.name, request.folder, file, cause);
    return db;
}

// A data file that a start killed half-way (by an older version) may have left empty.
bool dataFileMissing(const QString& file)
{
    const QFileInfo info(file);
    return !info.exists() || (info.isFile() && info.size() == 0);
}

// Flushes a file, or a folder's entries, to the disk.
Status syncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!synced)
        return Error(-1, QStringLiteral("%1 cannot be written to the disk: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(e))));
    return {};
}

// Gives `from` the name `to` unless a file of that name exists; false with
// no error when one does.
Result<bool> renameUnlessTaken(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // A file system without the flag: the exclusive lock keeps others away.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        result = std::rename(source.constData(), target.constData());
    if (result == 0) return true;
    if (errno == EEXIST) return false;
    return Error(-1, QStringLiteral("The new data database %1 cannot be renamed to %2: %3")
                         .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

// A new data database for a fresh installation. It is made whole (at the
// current version) under a temporary name while this program holds the
// file's exclusive use lock, synced, and renamed into place only when
// complete: a second program started at the same time waits for the lock
// and then finds the file whole, and a start killed half-way leaves no data
// file, only a temporary one that the next start throws away.
Status createMissingDataDatabase(const QString& file, const StartupHooks& hooks)
{
    if (!dataFileMissing(file)) return {};
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return Error(-1, QStringLiteral("The folder %1 cannot be created.").arg(folder));
    FileUseLock lock;
    // Making a new database may take a few seconds on a busy machine.
    for (int attempt = 0; attempt < 600; ++attempt) {
        lock = FileUseLock::acquire(file, FileUseLock::Mode::Exclusive);
        if (lock.held() || !lock.heldElsewhere()) break;
        // The program that made it keeps it open from then on, so the
        // exclusive lock would never come: its file is what we waited for.
        if (!dataFileMissing(file)) return {};
        QThread::msleep(50);
    }
    if (!lock.held()) return Error(-1, lock.failure());
    // Another program may have made it while this one waited.
    if (!dataFileMissing(file)) return {};
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return Error(-1, QStringLiteral("The empty file %1 cannot be removed.").arg(file));
    const QString temporary = file + QStringLiteral(".new");
    // Left by a start that was killed: SQLite would take a journal beside
    // the new file for its own and play it back into it.
    for (const char* leftover : {"", "-journal", "-wal", "-shm"})
        QFile::remove(temporary + QLatin1String(leftover));
    Status created = hooks.createDataDatabase(temporary);
    if (created) created = syncToDisk(temporary);
    if (created) {
        const Result<bool> renamed = renameUnlessTaken(temporary, file);
        if (!renamed) {
            created = renamed.error();
        } else if (*renamed) {
            // The file is whole and in place: a new name that did not reach
            // the disk costs at most a new database at the next start.
            if (const Status synced = syncToDisk(folder); !synced)
                logError(QStringLiteral("MAIN-CREATEDB"), synced.error(), {folder});
        }
    }
    QFile::remove(temporary); // a failed one, or one that another program's file made needless
    QFile::remove(FileUseLock::companionOf(temporary));
    return created;
}

// Opens the server data database of a normal start and makes a new (empty)
// one whole, or tells why not.
Connection openServerData(ConnectionTarget& request, const QString& folder, const StartupHooks& hooks)
{
    QString cause;
    Connection db = openOrTell(request, &cause);
    if (!db.isOpen()) {
        tellDataFileFailure(request.name, folder, request.name, cause);
        return {};
    }
    if (hooks.prepareServerDataDatabase) {
        if (const Status made = hooks.prepareServerDataDatabase(db); !made) {
            logError(QStringLiteral("MAIN-CREATEDB"), made.error(), {db.source()});
            tellDataFileFailure(request.name, folder, db.source(),
                                QStringLiteral("The new data database could not be made: ") +
                                    made.error().description);
            db.close();
            return {};
        }
    }
    return db;
}

// Step 8a: the sibling product's server database named on the command line.
bool openSiblingDatabase(RunState& st)
{
    st.GBRANCHID = 0;
    st.GDATAPATH = st.siblingDataFolder;
    st.GLINKDBNAME.clear();
    ConnectionTarget request;
    request.kind = DbServer;
    request.name = st.GDBNAME;
    request.folder = st.GDATAPATH;
    request.location = st.siblingServers[0];
    request.user = st.install.siblingUser;
    request.password = st.install.siblingPassword;
    request.purpose = QStringLiteral("QUENBYMAIN");
    if (request.user.trimmed().isEmpty()) {
        // No login is built in for the sibling's database.
        const Error missing =
            credentialsMissing(QStringLiteral("Credentials/SiblingUser and Credentials/SiblingPassword"));
        logError(QStringLiteral("MAIN-SIBLING"), missing);
        notice(missing.description);
        return false;
    }
    st.dataConnection = openOrTell(request);
    if (!st.dataConnection.isOpen()) {
        notice(QStringLiteral("Unable to connection with ") + st.siblingProduct +
               QStringLiteral(" Database(") + st.GDBNAME + QStringLiteral(") on Server(") +
               st.siblingServers[0] + QStringLiteral(")!"));
        return false;
    }
    auto rs = database().openRecordset(
        QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=6000 AND ID=5"), st.dataConnection);
    if (!rs)
        logError(QStringLiteral("MAIN-LANGUAGE"), rs.error());
    else if (!rs->eof())
        st.GLANGUAGE = std::max(0, intOf(rs->value(QStringLiteral("DESCR"))));
    const Status loaded = loadLanguage(st.GLANGUAGE);
    if (!loaded) logError(QStringLiteral("MAIN-LANGUAGE"), loaded.error());
    return true;
}

// Step 8b: the branch database gives the data folder.
bool openBranchDatabases(RunState& st, const StartupHooks& hooks)
{
    // codb.mdb is always an Access file, whatever the installation's kind.
    ConnectionTarget branch;
    branch.kind = DbAccess;
    branch.folder = st.appPath;
    branch.location = st.appPath + QStringLiteral("codb.mdb");
    // SQLite opens any file and fails only at the first query: a file that is
    // no database (an Access file of an older installation) would otherwise
    // be taken for a branch database without its data path entry.
    QString cause = dataFileProblem(branch.location);
    st.branchConnection = cause.isEmpty() ? openOrTell(branch, &cause) : Connection();
    if (!st.branchConnection.isOpen()) {
        logError(QStringLiteral("MAIN-BRANCH"),
                 Error(-1, cause.isEmpty() ? QStringLiteral("cannot be opened") : cause), {branch.location});
        notice(QStringLiteral("File CODB.MDB not found in ") + st.appPath + QStringLiteral(" !"));
        return false;
    }
    QString sql = QStringLiteral("SELECT ID,DB,RE,DBNM FROM TBLBRANCH ");
    if (st.install.branches > 1) sql += QStringLiteral(" WHERE CRIT=6 ");
    sql += QStringLiteral(" ORDER BY ID");
    auto rs = database().openRecordset(sql, st.branchConnection);
    if (!rs) logError(QStringLiteral("MAIN-BRANCH"), rs.error());
    if (!rs || rs->eof() || rs->isNull(QStringLiteral("DB")) || rs->isNull(QStringLiteral("RE"))) {
        notice(QStringLiteral("Data path entry not found in CODB.MDB !"));
        return false;
    }
    const QString dataFolder = rs->text(QStringLiteral("DB"));
    ConnectionTarget data;
    data.kind = st.install.dbKind;
    data.name = QStringLiteral("DBOMR12");
    data.folder = dataFolder;
    if (isFileKind(data.kind)) {
        st.dataConnection = openDataFile(data, Database::databaseFile(data.kind, dataFolder, data.name));
        if (!st.dataConnection.isOpen()) return false;
    } else {
        st.dataConnection = openServerData(data, dataFolder, hooks);
        if (!st.dataConnection.isOpen()) return false;
    }
    st.GBRANCHID = qint16(intOf(rs->value(QStringLiteral("ID"))));
    st.GDATAPATH = dataFolder;
    st.GLINKDBNAME = rs->text(QStringLiteral("DBNM"));
    return true;
}

// Step 8c: the DATA folder of the program folder. A fresh installation gets
// a new data database there.
bool openDefaultDatabase(RunState& st, const StartupHooks& hooks)
{
    st.GBRANCHID = 0;
    st.GDATAPATH = st.appPath + QStringLiteral("DATA/");
    st.GLINKDBNAME.clear();
    const int kind = st.install.dbKind;
    ConnectionTarget data;
    data.kind = kind;
    data.name = st.GDBNAME;
    data.folder = st.GDATAPATH;
    if (!isFileKind(kind)) {
        // The data database is on the server, but the value databases of
        // the reads, the exports and the backups go into the data folder.
        if (!QDir().mkpath(st.GDATAPATH))
            logError(QStringLiteral("MAIN-CREATEDB"),
                     Error(-1, QStringLiteral("The folder %1 cannot be created.").arg(st.GDATAPATH)));
        st.dataConnection = openServerData(data, data.folder, hooks);
        return st.dataConnection.isOpen();
    }
    const QString file = Database::databaseFile(kind, st.GDATAPATH, st.GDBNAME);
    if (hooks.createDataDatabase) {
        const Status created = createMissingDataDatabase(file, hooks);
        if (!created) {
            logError(QStringLiteral("MAIN-CREATEDB"), created.error(), {file});
            tellDataFileFailure(data.name, data.folder, file, created.error().description);
            return false;
        }
    }
    st.dataConnection = openDataFile(data, file);
    return st.dataConnection.isOpen();
}

// Step 9: the sibling member database of the branch. False when start-up must stop.
bool linkMemberDatabase(RunState& st)
{
    if (st.install.branches > 1) {
        auto rs = database().openRecordset(
            QStringLiteral("SELECT DB,RE,DBNM FROM TBLBRANCH WHERE CRIT=1 AND DB=? AND ID=?"),
            st.branchConnection, {st.GDATAPATH, st.GBRANCHID - 1});
        if (!rs) logError(QStringLiteral("MAIN-LINK"), rs.error());
        if (!rs || rs->eof()) {
            notice(QStringLiteral("CORVALE ACTIVE BUT NO CORRESPONDING CORVALE DATABASE"));
            return false;
        }
        st.GLINKDBNAME = rs->text(QStringLiteral("DBNM"));
    }
    const MessageAnswer answer = messageBox().show(
        QStringLiteral("LINK WITH CORVALE ?\r\rDATABASE: ") + st.GDATAPATH + st.GLINKDBNAME, QString(),
        MessageButtons::YesNo, MessageDefaultButton::First, MessageIcon::Question);
    if (answer != MessageAnswer::Yes) return true;
    ConnectionTarget member;
    member.kind = st.install.dbKind;
    member.name = st.GLINKDBNAME;
    member.folder = st.GDATAPATH;
    // A file SQLite would open anyway (not a database, read-only) is as
    // unusable as a missing one.
    QString cause = isFileKind(member.kind)
                        ? dataFileProblem(Database::databaseFile(member.kind, member.folder, member.name))
                        : QString();
    st.memberLinkConnection = cause.isEmpty() ? openOrTell(member) : Connection();
    if (!st.memberLinkConnection.isOpen()) {
        if (!cause.isEmpty()) logError(QStringLiteral("MAIN-LINK"), Error(-1, cause));
        notice(QStringLiteral("Please check file CORVALE Database!"));
        st.memberLinkOn = 0;
        return true;
    }
    st.memberLinkOn = 1;
    readMemberLinkSettings(st);
    return true;
}

} // namespace

QString shippedResourcesFolder()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
        if (QFileInfo(beside).isDir()) return withSlash(beside);
    }
#ifdef VENDREL_SHIPPED_RESOURCES
    return withSlash(QStringLiteral(VENDREL_SHIPPED_RESOURCES));
#else
    return QString();
#endif
}

bool checkSystemFiles(const QString& resourcesFolder)
{
    const QString folder = withSlash(resourcesFolder.isEmpty() ? shippedResourcesFolder() : resourcesFolder);
    if (folder.isEmpty()) return false;
    QFile manifest(folder + QString::fromLatin1(ShippedManifest));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // Only names inside the folder count.
        if (QDir::isAbsolutePath(line) || QDir::cleanPath(line).startsWith(QStringLiteral("..")))
            return false;
        if (!QFileInfo::exists(folder + line)) return false;
    }
    return true;
}

QString commandLineText(const QStringList& arguments)
{
    return arguments.mid(1).join(QLatin1Char(' '));
}

void parseCommandLine(const QString& commandLine, RunState& st)
{
    st.siblingProduct.clear();
    st.siblingClientId.clear();
    st.siblingDatabaseName.clear();
    st.siblingDataFolder.clear();
    st.siblingServers = {};
    st.siblingSrlv = {};
    st.siblingStartModules = {QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                              QStringLiteral("0")};
    if (commandLine.isEmpty() || !commandLine.contains(QStringLiteral("/data"))) return;
    // The items start at the seventh character, after "/data ".
    const QStringList items = commandLine.mid(6).split(QLatin1Char(';'));
    for (const QString& item : items) {
        if (!item.contains(QLatin1Char('='))) continue;
        const QStringList parts = item.split(QLatin1Char('='));
        const QString key = parts[0].toUpper();
        const QString value = parts.value(1);
        if (key == QLatin1String("SRC"))
            st.siblingProduct = value;
        else if (key == QLatin1String("CID"))
            st.siblingClientId = value;
        else if (key == QLatin1String("DBNM"))
            st.siblingDatabaseName = value;
        else if (key == QLatin1String("DBPH"))
            st.siblingDataFolder = value;
        else if (key == QLatin1String("SRVR"))
            twoSlots(value, st.siblingServers);
        else if (key == QLatin1String("SRLV"))
            twoSlots(value, st.siblingSrlv);
        else if (key == QLatin1String("MOD")) {
            if (value.contains(QLatin1Char(','))) {
                // Five parts are expected; missing parts count as "0".
                const QStringList mods = value.split(QLatin1Char(','));
                for (int i = 0; i < 5; ++i)
                    st.siblingStartModules[i] = i < mods.size() ? mods[i] : QStringLiteral("0");
            } else {
                st.siblingStartModules[0] = value;
            }
        }
    }
}

void readMemberLinkSettings(RunState& st)
{
    st.GLINKMODID = 2;
    st.GLINKCOLNO = 3;
    st.GLINKGRPMSTID = 243;
    auto rs = database().openRecordset(QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=2 AND ID=9"),
                                       st.memberLinkConnection);
    if (!rs) {
        logError(QStringLiteral("MAIN-LINK"), rs.error());
        return;
    }
    if (rs->eof()) return;
    auto take = [&rs](int column, int fallback) {
        const int v = intOf(rs->value(column));
        return v > 0 ? v : fallback;
    };
    st.GLINKMODID = qint16(take(5, 2));
    st.GLINKCOLNO = quint8(take(6, 3));
    st.GLINKGRPMSTID = qint16(take(7, 243));
}

StartupOutcome runStartup(const QString& commandLine, const StartupHooks& hooks)
{
    RunState& st = runState();

    // 1. The files that ship with the program.
    if (!checkSystemFiles(hooks.resourcesFolder)) {
        showPlainMessage(QStringLiteral("Some system files are missing or not registered properly.\n"
                                        "Download New Setup from \n") +
                             st.install.supportPage,
                         MessageButtons::Ok, MessageIcon::None);
        return endProgram();
    }

    // 2. Run-wide values.
    st.loginBranchId = 0;
    st.nextFormId = 1;
    st.GORGNAME = QStringLiteral("YOUR NAME HERE");

    // 3. Working folder: relative paths of the run mean the program folder.
    // A failure changes nothing and is not reported.
    QDir::setCurrent(st.appPath);

    // 4. Command line.
    st.GLANGUAGE = 0;
    parseCommandLine(commandLine, st);

    // 5. Installation settings: a value that is present but not valid ends the start.
    // They hold logins: the file should be the owner's alone.
    if (const Status checked = checkInstallSettings(st.appPath); !checked) {
        logError(QStringLiteral("MAIN-INSTALL"), checked.error());
        showPlainMessage(checked.error().description, MessageButtons::Ok, MessageIcon::Critical);
        return endProgram();
    }
    st.install = InstallSettings::load(st.appPath);
    InstallSettings::warnIfReadableByOthers(st.appPath);
    if (const Status supervised = checkSupervisedSetup(); !supervised) {
        logError(QStringLiteral("MAIN-INSTALL"), supervised.error());
        showPlainMessage(supervised.error().description, MessageButtons::Ok, MessageIcon::Critical);
        return endProgram();
    }

    // 6. Kind of start.
    st.startedBySibling = !st.siblingProduct.isEmpty() && !st.siblingClientId.isEmpty();
    if (st.startedBySibling) {
        // The data folder named on the command line must be a folder that is there.
        if (!st.siblingDataFolder.isEmpty() && !QFileInfo(st.siblingDataFolder).isDir()) {
            const QString text =
                QStringLiteral("The data folder named on the command line (DBPH) does not exist "
                               "or is not a folder:\r") +
                st.siblingDataFolder;
            logError(QStringLiteral("MAIN-ARGS"), Error(-1, text));
            notice(text);
            return endProgram();
        }
        st.GDBNAME = st.siblingDatabaseName;
        // The sibling's tables hold the read data; the two share one installation value.
        st.install.readStore = false;
    } else {
        st.GDBNAME = QStringLiteral("DBOMR12");
    }

    // 7. Settings file.
    st.configIniFile = st.appPath + QStringLiteral("Config.ini");

    // 8. Databases.
    bool branch = false;
    if (st.startedBySibling) {
        if (!openSiblingDatabase(st)) return endProgram();
    } else if (QFileInfo::exists(st.appPath + QStringLiteral("codb.mdb"))) {
        if (!openBranchDatabases(st, hooks)) return endProgram();
        branch = true;
    } else {
        if (!openDefaultDatabase(st, hooks)) return endProgram();
    }

    // 9. Sibling member database.
    st.memberLinkOn = 0;
    if (branch && st.install.linkAllowed) {
        if (!linkMemberDatabase(st)) return endProgram();
    }

    // 10.
    st.todayText = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);

    // 11. Started by the sibling product: its start module opens directly.
    if (st.startedBySibling) {
        StartupOutcome o;
        o.kind = StartupOutcome::OpenStartModule;
        o.startModule = st.siblingStartModules[0];
        return o;
    }

    // 12. Schema check and upgrade chain, then the main window.
    if (hooks.checkSchema) {
        const SchemaCheckResult schema = hooks.checkSchema();
        if (!schema.ok) {
            logError(QStringLiteral("MAIN-SCHEMA"),
                     Error(-1, schema.message.isEmpty() ? QStringLiteral("The schema check failed.")
                                                        : schema.message));
            if (!schema.message.isEmpty())
                messageBox().show(schema.message, QString(), MessageButtons::Ok, MessageDefaultButton::First,
                                  schema.icon);
            return endProgram();
        }
    }
    StartupOutcome o;
    o.kind = StartupOutcome::ShowMainWindow;
    return o;
}

} // namespace vendrel
