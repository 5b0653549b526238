#include "core/ui/DialogFolderPicker.h"

#include "support/WhenModalOpen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vendrel;

namespace {

// Acts on the folder dialog once it is open.
void whenOpen(const std::function<void(QFileDialog*)>& action)
{
    whenModalOpen<QFileDialog>(action);
}

} // namespace

// The operator's folder dialog: owned by the window that asks, titled with
// its instruction, folders only; the folder chosen comes back as its path
// with no "/" after it, a cancelled dialog as the empty text.
TEST(DialogFolderPicker, ShowsTheInstructionAndGivesTheChosenFolderOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("scans"));
    const QString scans = QDir(dir.path()).filePath("scans");
    QWidget owner;
    DialogFolderPicker dialog;
    setFolderPicker(&dialog);
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose);
        QString title;
        QWidget* parent = nullptr;
        bool foldersOnly = false;
        whenOpen([&](QFileDialog* box) {
            title = box->windowTitle();
            parent = box->parentWidget();
            foldersOnly =
                box->fileMode() == QFileDialog::Directory && box->testOption(QFileDialog::ShowDirsOnly);
            if (choose) {
                box->setDirectory(dir.path());
                box->selectFile(scans);
                static_cast<QDialog*>(box)->accept(); // takes the selection as Open does
            } else {
                box->reject();
            }
        });
        const QString chosen = askForFolder(&owner, QStringLiteral("LOCATE SHEETS (*.bmp)"));
        EXPECT_EQ(title, "LOCATE SHEETS (*.bmp)");
        EXPECT_EQ(parent, &owner);
        EXPECT_TRUE(foldersOnly);
        EXPECT_EQ(chosen, choose ? scans : QString());
    }
    setFolderPicker(nullptr);
}
