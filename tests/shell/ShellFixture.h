#pragma once

#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vendrel::test {

// A program folder with a small data database: the settings rows the main
// window reads (organisation name "Northfield School", everything else at
// its factory value), the version row with the panel password, and the
// work tables a backup empties, each holding one row, and the (empty) tables
// by which a restore knows a data database.
class ShellTest : public ::testing::Test
{
protected:
    TempProgramFolder home;
    ScriptedMessages messages;

    void SetUp() override;
    void TearDown() override;

    void exec(const QString& sql, const QVariantList& params = {});
    // Sets a program setting's value (an invalid QVariant stores Null).
    void setSetting(int id, const QVariant& value);
    void dropSetting(int id);
    // The version row's protection switch and panel password.
    void setVersionRow(const QVariant& protect, const QVariant& password);
    void addText(int language, int number, const QString& text);
    // A question-bank location row.
    void addLocation(int id, const QString& name, const QVariant& folder, const QVariant& database);
    int rowCount(const QString& table);
    // Writes install.ini with these lines under [Installation] (and more sections as given).
    void install(const QString& iniText);
};

// A value database file with one read answer per row (TBLDATA's READVAL),
// and the answers of one ("(no file)" when it is missing).
void writeReadAnswers(const QString& file, const QStringList& answers);
QStringList readAnswersOf(const QString& file);

// A module window that remembers the properties it was opened with.
class FakeModule : public QWidget
{
public:
    explicit FakeModule(const QVariantMap& p) : properties(p) {}
    QVariantMap properties;
};

// Registers fake module windows and operations, and removes every
// registration when it ends.
class FakeModules
{
public:
    ~FakeModules();
    // A child window kind; every window it builds is recorded.
    void child(const QString& name);
    // A modal window kind that runs `whileOpen` once it shows and then closes.
    void modal(const QString& name, std::function<void(const QVariantMap&)> whileOpen = {});
    void operation(const QString& name, std::function<QVariant(const QVariantMap&)> op);

    std::vector<QPointer<FakeModule>> opened;
    std::vector<std::pair<QString, QVariantMap>> modalCalls;
};

// Lets posted events, deferred deletions included, run.
void settle();

// Calls `act` with the next modal dialog once it is shown (a test never
// waits on a window); the dialog is rejected when `act` leaves it open.
void onNextModal(std::function<void(QWidget*)> act);

} // namespace vendrel::test
