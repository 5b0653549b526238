#pragma once

#include "marking/MarkingScheme.h"

#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vendrel {

// The marking-scheme window "QTYPE" (caption "MARKING SCHEME"): the list of
// schemes, and the panel in which the operator adds a scheme or edits the
// one chosen in the list (its base name, evaluation method and six marks).
// Ctrl+Delete in the list deletes the chosen scheme. Opened without
// properties, from the answer-key and the question-tagging windows.
class MarkingSchemeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MarkingSchemeWindow(QWidget* parent = nullptr);

    // Loads the schemes into the list (after every save and delete). A
    // failure is shown and logged; on a resize it is only logged.
    void loadList(bool onResize = false);
    // Save, Clear, and the delete of Ctrl+Delete.
    void saveScheme();
    void clearEntry();
    void deleteScheme();
    // The scheme being edited (nothing while a new one is entered).
    std::optional<qint64> editedSchemeId() const { return m_editedId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void applyLanguage();
    void loadRow(int row);
    void applyMethod(marking::EvaluationMethod method);
    marking::EvaluationMethod chosenMethod() const;
    bool markBoxLeft(QLineEdit* box);

    std::vector<marking::MarkingScheme> m_schemes;
    std::optional<qint64> m_editedId;

    QTableWidget* m_grid = nullptr;
    QLineEdit* m_name = nullptr;
    std::array<QLineEdit*, marking::kMarkFieldCount> m_marks{};
    std::array<QLabel*, marking::kMarkFieldCount> m_markCaptions{}; // by mark
    QButtonGroup* m_methods = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
    bool m_checkingMark = false;
};

} // namespace vendrel
