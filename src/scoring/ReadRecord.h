#pragma once

#include "core/TextPool.h"
#include "platform/db/BulkStatement.h"

#include <QString>
#include <QVariant>

#include <utility>

namespace vendrel::scoring {

// A sheet of a value database: its form ID and copy number (FRMID, STN).
using SheetKey = std::pair<QString, int>;

// The columns of a test's question records that the scoring reads; the
// rows are compared by all of them when the write lock is taken.
inline constexpr const char* kRecordColumns = "ID,FRMID,STN,STS,READVAL,C1S,C2S,C3S,C2N,C3N";

// What a question record holds from the last calculation: the key (a null
// text for Null), the result code and the mark (C1S, C2S, C3S); complete
// when the code and mark are there and C2N and C3N are 0.
struct StoredResult
{
    QString key;
    QString code;
    QString mark;
    bool complete = false;

    // True when writing the values would change nothing.
    bool matches(const QVariant& newKey, const QString& newCode, const QString& newMark) const
    {
        const QString keyText = newKey.toString(); // Null binds as a null text
        return complete && code == newCode && mark == newMark && key.isNull() == keyText.isNull() &&
               key == keyText;
    }
};

// One question record as read.
struct ReadRecord
{
    qint64 id = 0;
    QString formId;
    int copy = 0;
    QString number; // STS
    QString readValue;
    StoredResult stored;
    int nulls = 0; // a bit for each column that is Null

    ReadRecord(const BulkStatement& row, TextPool& texts)
        : id(row.number(0)), formId(texts.text(row.utf8(1))), copy(int(row.number(2))),
          number(texts.text(row.utf8(3))), readValue(texts.text(row.utf8(4)))
    {
        for (int i = 0; i < 10; ++i)
            if (row.isNull(i)) nulls |= 1 << i;
        stored.key = texts.text(row.utf8(5));
        stored.code = texts.text(row.utf8(6));
        stored.mark = texts.text(row.utf8(7));
        c2 = row.number(8);
        c3 = row.number(9);
        stored.complete = !(nulls & (0xf << 6)) && c2 == 0 && c3 == 0;
    }

    // For telling later whether the record is still the same.
    size_t hash() const
    {
        return qHashMulti(0, id, formId, copy, number, readValue, stored.key, stored.code, stored.mark, c2,
                          c3, nulls);
    }

private:
    qint64 c2 = 0, c3 = 0; // C2N, C3N
};

} // namespace vendrel::scoring
