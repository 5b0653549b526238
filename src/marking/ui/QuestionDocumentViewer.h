#pragma once

#include "marking/QuestionDocument.h"

#include <QDialog>

#include <optional>
#include <vector>

namespace vendrel {

// Shows questions of a question document: each with its identifier, its
// text and pictures, and its options. It stands in for opening the
// document in a word processor at the question.
class QuestionDocumentViewer : public QDialog
{
    Q_OBJECT
public:
    QuestionDocumentViewer(const QString& documentPath,
                           const std::vector<marking::QuestionContent>& questions, QWidget* parent = nullptr);
};

// Opens the viewer (modeless; it deletes itself when closed) on the
// question of that identifier, or on every question of the document when no
// identifier is given. True when the question was found and is shown; false
// without an identifier, when the question is not in the document, or when
// the document cannot be read (after telling the operator: the path and
// " Not found!" for a missing file).
bool viewQuestion(const QString& documentPath, std::optional<qint64> questionId, QWidget* parent = nullptr);

// The clipboard's picture cut to its drawn part (the clipboard is emptied);
// a null image when the clipboard holds no picture.
QImage takeClipboardPicture();

} // namespace vendrel
