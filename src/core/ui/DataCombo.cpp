/*
 * Fills selection lists from SQL statements, and reads or sets the choice by a bound value instead
 * of by the shown text. The two fill functions build a statement and pass it to bind, which opens
 * the recordset and hands it to the combo's DataComboModel. The model copies both columns into
 * lists of its own, and the choice functions work on those copies. Saving goes the other way, from
 * the controls' properties into one row.
 */
#include "core/ui/DataCombo.h"
#include "platform/Errors.h"

#include "core/Database.h"

#include <QComboBox>
#include <QWidget>

namespace vendrel {

namespace {

// Compares as numbers when both sides convert, so 5 matches "5.0" and "007" matches "7"; otherwise
// the texts must be equal, including upper and lower case.
bool sameBoundValue(const QVariant& a, const QVariant& b)
{
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB) return da == db;
    return a.toString() == b.toString();
}

Status bind(QComboBox* combo, const Connection& db, const BoundStatement& st, bool distinct)
{
    if (!combo) return errors::objectNotSet();
    auto rs = database().openRecordset(st.sql, db, st.params);
    if (!rs) return rs.error();
    DataComboModel* model = dataComboModel(combo);
    // The first fill replaces the combo's model with one that has the combo as its parent; later
    // fills find that model and reuse it.
    if (!model) {
        model = new DataComboModel(combo);
        combo->setModel(model);
    }
    // The names come from the opened result, not from the arguments. A distinct list has one
    // column that serves as both text and value; otherwise column 0 is shown and column 1 is
    // bound.
    const QString list = rs->fieldName(0);
    model->setRecordset(*rs, list, distinct ? list : rs->fieldName(1));
    combo->setCurrentIndex(-1);
    return {};
}

} // namespace

DataComboModel::DataComboModel(QObject* parent) : QAbstractListModel(parent) {}

void DataComboModel::setRecordset(const Recordset& rs, const QString& listField, const QString& boundColumn)
{
    m_rs = rs;
    m_listField = listField;
    m_boundColumn = boundColumn;
    reload();
}

// Fills m_texts and m_bound in step, so one row number fits both. The reset calls enclose the
// whole change because views must drop their old indexes; a recordset that is not open leaves the
// list empty.
void DataComboModel::reload()
{
    beginResetModel();
    m_texts.clear();
    m_bound.clear();
    if (m_rs.isOpen()) {
        const int listIndex = m_rs.fieldIndex(m_listField);
        const int boundIndex = m_rs.fieldIndex(m_boundColumn);
        // The loop moves the cursor of the shared recordset, so its place is noted first and put
        // back afterwards.
        const int position = m_rs.absolutePosition();
        for (m_rs.moveFirst(); !m_rs.eof(); m_rs.moveNext()) {
            m_texts << m_rs.value(listIndex).toString();
            m_bound << m_rs.value(boundIndex);
        }
        if (position > 0)
            m_rs.setAbsolutePosition(position);
        else
            m_rs.moveFirst();
    }
    endResetModel();
}

QVariant DataComboModel::boundValue(int row) const
{
    return row >= 0 && row < m_bound.size() ? m_bound[row] : QVariant();
}

int DataComboModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_texts.size());
}

QVariant DataComboModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_texts[index.row()];
    if (role == BoundRole) return m_bound[index.row()];
    return {};
}

Status fillCombo(QComboBox* combo, const Connection& db, const QString& tableName, const QString& listField,
                 const QString& boundColumn, const QList<ComboCriterion>& criteria, const QString& orderBy,
                 const QVariantList& sourceParams)
{
    return bind(combo, db, comboStatement(tableName, listField, boundColumn, criteria, orderBy, sourceParams),
                false);
}

Status fillComboDistinct(QComboBox* combo, const Connection& db, const QString& tableName,
                         const QString& listField, const QList<ComboCriterion>& criteria,
                         const QVariantList& sourceParams)
{
    return bind(combo, db, comboDistinctStatement(tableName, listField, criteria, sourceParams), true);
}

DataComboModel* dataComboModel(QComboBox* combo)
{
    return combo ? qobject_cast<DataComboModel*>(combo->model()) : nullptr;
}

QVariant boundValue(const QComboBox* combo)
{
    const auto* model = combo ? qobject_cast<const DataComboModel*>(combo->model()) : nullptr;
    if (!model || combo->currentIndex() < 0) return QStringLiteral("");
    return model->boundValue(combo->currentIndex());
}

// With duplicate bound values the first matching row is chosen. An empty value clears the choice,
// while a combo without this model stays untouched.
void setBoundValue(QComboBox* combo, const QVariant& value)
{
    DataComboModel* model = dataComboModel(combo);
    if (!model) return;
    int found = -1;
    if (!value.isNull() && !value.toString().isEmpty()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (sameBoundValue(model->boundValue(row), value)) {
                found = row;
                break;
            }
        }
    }
    combo->setCurrentIndex(found);
}

Result<Recordset> saveFormControls(const QString& tableName, const QList<QWidget*>& controls, int lastField,
                                   const Connection& db)
{
    QList<FormField> fields;
    for (QWidget* w : controls) {
        // A null control ends the call before anything is saved.
        if (!w) return errors::objectNotSet();
        fields << FormField{w->property("Tag").toString(), w->property("text").toString()};
    }
    const QString keyBefore = fields.isEmpty() ? QString() : fields[0].text;
    auto saved = saveFormRecord(tableName, fields, lastField, db);
    if (!fields.isEmpty() && fields[0].text != keyBefore) controls[0]->setProperty("text", fields[0].text);
    return saved;
}

} // namespace vendrel
