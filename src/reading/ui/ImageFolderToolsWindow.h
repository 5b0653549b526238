#pragma once

#include "reading/ImageFolderTools.h"
#include "reading/ReadDataReset.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vendrel {

// What the reading window hands the image folder tools when it opens them.
struct ImageFolderToolsSetup
{
    QString folder;              // the reading window's image folder
    bool answerSheets = true;    // resets work on tests or series; else on sheets
    int blackWhiteThreshold = 0; // setting 602/42, for the 100 dpi resizing
    qint64 sheetId = 0;
    QString chosenText; // the test or sheet chosen there; preselected in the reset list
};

// The image folder tools window "RENAME": renaming, prefix removal and
// replacement, JPEG to TIFF, 100 dpi, TIFF split and merge over a folder
// (and its sub-folders), and the reset of read data of a test, series or
// sheet. Modal over the reading window, which refreshes its file list once
// it closes. One tool runs at a time; the window repaints while it runs.
class ImageFolderToolsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImageFolderToolsWindow(const ImageFolderToolsSetup& setup, QWidget* parent = nullptr);

    // The tool command of a button: the folder box's folder and, when
    // ticked, every folder below it; ends with the counts message.
    void runTool(FolderTool tool);
    // CLEAR READ DATA.
    void clearReadData();
    const FolderToolCounts& lastCounts() const { return m_counts; }
    // Puts the loaded language's text of each numbered caption on its
    // control; a number the language lacks leaves the control's own caption.
    void changeLanguage();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildControls();
    // The control, noted with the number of its caption's language text.
    template <typename Control> Control* captioned(Control* control, int number)
    {
        m_captions.push_back({control, number});
        return control;
    }
    void fillResetList();
    void browseFolder();
    ResetScope resetScope() const;
    void setBusy(bool busy);

    ImageFolderToolsSetup m_setup;
    QStringList m_duplexSuffixes;
    int m_seriesDigits = 1;
    std::vector<ResetListEntry> m_entries;
    FolderToolCounts m_counts;
    bool m_busy = false;

    QLineEdit* m_folder = nullptr;
    QCheckBox* m_subFolders = nullptr;
    QCheckBox* m_duplex = nullptr;
    QLineEdit* m_prefix = nullptr;
    QLineEdit* m_newPrefix = nullptr;
    QCheckBox* m_replaceOriginal = nullptr;
    QLabel* m_selectLabel = nullptr;
    QRadioButton* m_byTest = nullptr;
    QRadioButton* m_bySeries = nullptr;
    QComboBox* m_resetList = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    std::vector<QPushButton*> m_commands;
    std::vector<std::pair<QWidget*, int>> m_captions; // each control and its caption's text number
};

} // namespace vendrel
