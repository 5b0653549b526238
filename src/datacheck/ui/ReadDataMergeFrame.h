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

// The merge tab's frame for read data: a test's or any value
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
    QWidget* m_testSource = nullptr;
    QWidget* m_testDestination = nullptr;
    QWidget* m_fileSource = nullptr;
    QWidget* m_fileDestination = nullptr;
    QComboBox* m_sourceTests = nullptr;
    QComboBox* m_destinationTests = nullptr;
    QLineEdit* m_sourceFile = nullptr;
    QLineEdit* m_destinationFile = nullptr;
    QPushButton* m_browseSource = nullptr;
    QPushButton* m_browseDestination = nullptr;
    QPushButton* m_merge = nullptr;
};

} // namespace vendrel
