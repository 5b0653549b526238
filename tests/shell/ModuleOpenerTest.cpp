/*
 * Exercises the route from a registered name to a window or an operation result. A test registers
 * a factory or operation, calls open or run, and checks the returned value together with what the
 * factory saw, what the host received and which messages or log lines appeared. Most cases use the
 * fixture's own opener, so their registrations end with the test. The preferences case goes
 * through the shared moduleOpener() and has to take its registration back itself.
 */
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"

#include "ShellFixture.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

#include <stdexcept>

using namespace vendrel;
using namespace vendrel::test;

namespace {

class ModuleOpenerTest : public ::testing::Test
{
protected:
    TempProgramFolder home;
    ScriptedMessages messages;
    ModuleOpener opener;
};

} // namespace

TEST_F(ModuleOpenerTest, UnknownModulesAreNotAvailable)
{
    const OpenResult r = opener.open("OMRFORM", {{"READERTYPE", 1}});
    EXPECT_EQ(r.status, OpenStatus::NotAvailable);
    EXPECT_FALSE(opener.run("ONLINELOGIN.ShowLogin").has_value());
    // Two entries are expected because open and run each report the unknown name once, with the
    // same text.
    EXPECT_EQ(messages.texts(), QStringList(2, ModuleOpener::notAvailableText()));
}

TEST_F(ModuleOpenerTest, ChildWindowsGoToTheHostWithTheirProperties)
{
    QVariantMap seen;
    // The factory holds a reference to the local map, so it may be called only while this test
    // runs.
    opener.registerWindow("CHECKDATA", WindowMode::Child,
                          [&seen](const QVariantMap& p, QWidget*) -> QWidget* {
                              seen = p;
                              return new QLabel("data");
                          });
    QWidget* hosted = nullptr;
    QString hostedName;
    opener.setChildHost([&](QWidget* w, const QString& name) {
        hosted = w;
        hostedName = name;
        return true;
    });

    const OpenResult r = opener.open("CHECKDATA", {{"FORMTYPE", 1}, {"WIDTH", 300}, {"HEIGHT", 200}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(seen.value("FORMTYPE").toInt(), 1);
    EXPECT_EQ(hosted, r.window.data());
    EXPECT_EQ(hostedName, "CHECKDATA");
    // The factory ignores WIDTH and HEIGHT, so a size of 300 by 200 shows that the opener applied
    // them.
    EXPECT_EQ(hosted->size(), QSize(300, 200));
    EXPECT_TRUE(messages.shown.isEmpty());
    // The host lambda took the label without giving it a parent, so the test deletes it.
    delete hosted;
}

TEST_F(ModuleOpenerTest, WithoutAHostAChildShowsOnItsOwn)
{
    opener.registerWindow("TEST", WindowMode::Child,
                          [](const QVariantMap&, QWidget*) { return new QWidget; });
    const OpenResult r = opener.open("TEST");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.window->isVisible());
    // With this attribute close() only schedules the deletion. settle() then delivers it, which is
    // what empties the guarded pointer in the result.
    EXPECT_TRUE(r.window->testAttribute(Qt::WA_DeleteOnClose));
    r.window->close();
    settle();
    EXPECT_TRUE(r.window.isNull());
}

TEST_F(ModuleOpenerTest, AWindowAlreadyOnScreenIsBroughtForwardNotHostedAgain)
{
    QPointer<QWidget> only;
    opener.registerWindow("CHECKDATA", WindowMode::Child, [&only](const QVariantMap&, QWidget*) -> QWidget* {
        // The same widget comes back for as long as it lives, so the second open meets a window
        // that already exists.
        if (!only) only = new QWidget;
        return only;
    });
    int hostings = 0;
    opener.setChildHost([&](QWidget* w, const QString&) {
        ++hostings;
        // Showing the widget here makes it visible before the second open, the condition this test
        // is about.
        w->show();
        return true;
    });
    const OpenResult first = opener.open("CHECKDATA", {{"FORMTYPE", 0}});
    const OpenResult second = opener.open("CHECKDATA", {{"FORMTYPE", 1}, {"WIDTH", 300}, {"HEIGHT", 200}});
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(first.window.data(), second.window.data());
    EXPECT_EQ(hostings, 1);
    // The second call's 300 by 200 must not resize a window the user already has in front of them.
    EXPECT_NE(second.window->size(), QSize(300, 200));
    delete only.data();
}

TEST_F(ModuleOpenerTest, ModalWindowsReturnWhenClosed)
{
    // A plain widget is shown in a dialog of its own; the caller waits until it closes.
    QPointer<QWidget> built;
    opener.registerWindow("MASTER", WindowMode::Modal, [&built](const QVariantMap&, QWidget*) -> QWidget* {
        built = new QWidget;
        return built;
    });
    bool sawModal = false;
    // This has to be armed before open, which does not return until the dialog closes.
    onNextModal([&](QWidget* modal) {
        sawModal = modal->isAncestorOf(built);
        // The cast relies on the opener wrapping the plain widget in a QDialog. accept() ends the
        // wait and supplies the Accepted result checked below.
        static_cast<QDialog*>(modal)->accept();
    });
    const OpenResult r = opener.open("MASTER", {{"MASTERTYPE", 7}});
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(r.dialogResult, QDialog::Accepted);
    EXPECT_TRUE(built.isNull()); // gone with its dialog
}

TEST_F(ModuleOpenerTest, FailingFactoriesAndOperationsAreLogged)
{
    opener.registerWindow("DESIGN", WindowMode::Child, [](const QVariantMap&, QWidget*) -> QWidget* {
        throw std::runtime_error("no layouts");
    });
    // A factory that returns null gives the same Failed status as one that throws, not
    // NotAvailable, which is kept for unknown names.
    opener.registerWindow("TEST", WindowMode::Child,
                          [](const QVariantMap&, QWidget*) -> QWidget* { return nullptr; });
    opener.registerOperation(
        "DESIGN.DownloadSheetLayouts_Kestrow",
        [](const QVariantMap&, QWidget*) -> QVariant { throw std::runtime_error("server down"); });

    EXPECT_EQ(opener.open("DESIGN").status, OpenStatus::Failed);
    EXPECT_EQ(opener.open("TEST").status, OpenStatus::Failed);
    // The exception does not reach the caller. The result is an empty optional, just as for a name
    // that was never registered, so only the log tells the two apart.
    EXPECT_FALSE(opener.run("DESIGN.DownloadSheetLayouts_Kestrow").has_value());
    const QString log = home.readText("debug.log");
    EXPECT_TRUE(log.contains("MAIN-OPENMOD") && log.contains("no layouts")) << log.toStdString();
    EXPECT_TRUE(log.contains("server down")) << log.toStdString();
}

TEST_F(ModuleOpenerTest, OperationsReturnTheirResult)
{
    opener.registerOperation("ONLINELOGIN.ShowLogin",
                             [](const QVariantMap& a, QWidget*) { return a.value("ok"); });
    EXPECT_TRUE(opener.hasOperation("ONLINELOGIN.ShowLogin"));
    EXPECT_EQ(opener.run("ONLINELOGIN.ShowLogin", {{"ok", true}}), std::optional<QVariant>(true));
    opener.unregister("ONLINELOGIN.ShowLogin");
    EXPECT_FALSE(opener.hasOperation("ONLINELOGIN.ShowLogin"));
}

TEST_F(ModuleOpenerTest, APreferencesRequestTravelsUnderTheWindowsOwnNames)
{
    PreferencesRequest request;
    request.panel = 3;
    request.masterIds = "5,21";
    request.sheetId = 231;
    request.testName = "Mid term";
    request.sheetName = "Answer sheet";
    request.titleKind = 2;
    request.size = QSize(640, 480);
    const QVariantMap expected{{"MASTERTYPE", 3},    {"MASTERIDS", "5,21"},    {"MASTERXSHID", 231},
                               {"ExNM", "Mid term"}, {"ShNM", "Answer sheet"}, {"fType", 2},
                               {"WIDTH", 640},       {"HEIGHT", 480}};
    EXPECT_EQ(request.toProperties(), expected);

    const PreferencesRequest back = PreferencesRequest::fromProperties(expected);
    EXPECT_EQ(back.panel, 3);
    EXPECT_EQ(back.masterIds, "5,21");
    EXPECT_EQ(back.sheetId, 231);
    EXPECT_EQ(back.testName, "Mid term");
    EXPECT_EQ(back.sheetName, "Answer sheet");
    EXPECT_EQ(back.titleKind, 2);
    EXPECT_EQ(back.size, QSize(640, 480));

    // Without a size the window keeps the one it builds itself.
    const QVariantMap unsized = PreferencesRequest{}.toProperties();
    // A default request holds an invalid QSize, so both keys are left out, and reading the map
    // back gives an invalid size again.
    EXPECT_FALSE(unsized.contains("WIDTH") || unsized.contains("HEIGHT"));
    EXPECT_FALSE(PreferencesRequest::fromProperties(unsized).size.isValid());

    // openPreferences hands the same properties to the MASTER window.
    QVariantMap seen;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&seen](const QVariantMap& p, QWidget*) -> QWidget* {
                                      seen = p;
                                      // Returning null after the copy ends the call without a
                                      // modal window that somebody would have to close.
                                      return nullptr;
                                  });
    openPreferences(request, nullptr);
    // The shared opener outlives this test and the factory refers to a local map, so the
    // registration must go before the function ends.
    moduleOpener().unregister(modules::MASTER);
    EXPECT_EQ(seen, expected);
}
