#pragma once
// The rules of the main window's lists that need no widget: which names are refused, which row
// is loaded after a delete, which model file the saved name selects.

#include <QStringList>
#include <QVector>

enum class NameCheck {
    Accepted,
    Empty, // nothing given: the dialog was as good as cancelled
    Taken, // a row other than the renamed one shows the name
};

// Whether `name` may be given to a new entry (renamedRow -1) or to the entry in `renamedRow`.
// `rows` is every row of the list as shown, the rows above the entries included (the profile
// selector's translated "Add profile" is as taken as any profile name). The last row showing
// the name decides.
NameCheck checkName(const QStringList& rows, const QString& name, int renamedRow = -1);

// The row to show after the one in `row` of `count` rows is deleted: the row above it, or below
// it when it was `firstRow`, the first of the entries; -1 when it was the only entry.
int rowAfterDelete(int row, int count, int firstRow = 0);

// The model file a saved model name selects, given every "name=" value of each file in list
// order: the last file that has it among its names, otherwise the first file.
int modelRowFor(const QVector<QStringList>& fileNames, const QString& saved);
