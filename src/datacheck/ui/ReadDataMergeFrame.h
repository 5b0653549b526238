#pragma once

#include "datacheck/ReadDataMerge.h"

#include <QFrame>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vendrel {

class DataCheckWindow;

// The merge tab's frame for read data (FramMD): a test's or any value
// database's reads added to another test's or file's, the kind chosen by
// its three options.
class ReadDataMergeFrame : public QFrame
{
    Q_OBJECT
public:
    explicit ReadDataMergeFrame(DataCheckWindow& window, QWidget* parent = nullptr);

    // Chooses a kind as a click on its option does: shows its frames and fills its lists.
    void selectKind(ReadDataMergeKind kind);
    ReadDataMergeKind kind() const { return m_kind; }
    void applyLanguage();

private:
    void onSourceTestChosen();
    void browse(QLineEdit* path);
    void runMerge();
    void fillTests(QComboBox* list, qint64 exceptTest = 0, qint64 onlySheet = 0);
    std::optional<MergeTestChoice> chosenTest(const QComboBox* list) const;

    DataCheckWindow& m_window;
    ReadDataMergeKind m_kind = ReadDataMergeKind::FileToFile;
    std::array<QRadioButton*, 3> m_options{};
    QWidget* m_testSource = nullptr;         // FraTestSrc
    QWidget* m_testDestination = nullptr;    // FraTestDst
    QWidget* m_fileSource = nullptr;         // FraValueSrc
    QWidget* m_fileDestination = nullptr;    // FraValueDst
    QComboBox* m_sourceTests = nullptr;      // cmbTestMergeSrc
    QComboBox* m_destinationTests = nullptr; // cmbTestMergeDst
    QLineEdit* m_sourceFile = nullptr;       // TextFILE1
    QLineEdit* m_destinationFile = nullptr;  // TextFILE2
    QPushButton* m_browseSource = nullptr;
    QPushButton* m_browseDestination = nullptr;
    QPushButton* m_merge = nullptr; // CommandIMPORT
};

} // namespace vendrel
