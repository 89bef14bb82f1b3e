/*
 * Answers list questions from row numbers and texts alone, without keeping state.
 */
#include "page_rules.h"

NameCheck checkName(const QStringList& rows, const QString& name, int renamedRow) {
    if (name.isEmpty()) return NameCheck::Empty;
    const int found = rows.lastIndexOf(name);
    return found >= 0 && found != renamedRow ? NameCheck::Taken : NameCheck::Accepted;
}

int rowAfterDelete(int row, int count, int firstRow) {
    // Rows above firstRow are not entries: count 2 with firstRow 1 leaves one entry.
    if (count - firstRow < 2) return -1;
    // Numbered as before the delete.
    return row == firstRow ? row + 1 : row - 1;
}

int modelRowFor(const QVector<QStringList>& fileNames, const QString& saved) {
    for (int row = fileNames.size() - 1; row >= 0; --row)
        if (fileNames.at(row).contains(saved)) return row;
    return 0;
}
