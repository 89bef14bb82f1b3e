// The engine declares the interpreter's start-up structures by hand; a wrong offset would make
// the interpreter read or write the wrong fields. Compared here with the interpreter's own
// headers on this machine; the Windows layouts are compared by the cross-compiled layout check.
#include <Python.h>

#include "python_config.h"
#include "python_config_fields.h"

#include <QtTest>
#include <cstddef>

class TestPythonConfig : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
};

// Rows are fed as qulonglong because Qt Test requires a streamed value to have exactly the type
// its column was declared with, and sizeof and offsetof give size_t, which need not be that type.
void TestPythonConfig::layout_data() {
    QTest::addColumn<qulonglong>("ours");
    QTest::addColumn<qulonglong>("theirs");
    QTest::newRow("sizeof PyStatus")
        << qulonglong(sizeof(engine::py::Status)) << qulonglong(sizeof(PyStatus));
    QTest::newRow("sizeof PyWideStringList")
        << qulonglong(sizeof(engine::py::WideStringList)) << qulonglong(sizeof(PyWideStringList));
    QTest::newRow("sizeof PyConfig")
        << qulonglong(sizeof(engine::py::Config)) << qulonglong(sizeof(PyConfig));
    // Written out by hand, since the field is called type on one side and _type on the other,
    // while ROW needs one name that exists in both.
    QTest::newRow("PyStatus._type")
        << qulonglong(offsetof(engine::py::Status, type)) << qulonglong(offsetof(PyStatus, _type));
    QTest::newRow("sizeof PyStatus._type")
        << qulonglong(sizeof(engine::py::Status::type)) << qulonglong(sizeof(PyStatus::_type));
// Makes two rows for a field, offset and size. Equal offsets alone don't prove equal widths: a
// one-byte field followed by padding puts the next one in the same place as a four-byte field
// would. It ends with its own semicolon, so the lists below can expand it repeatedly with nothing
// in between.
#define ROW(ours, theirs, field)                                                                   \
    QTest::newRow(#theirs "." #field)                                                              \
        << qulonglong(offsetof(ours, field)) << qulonglong(offsetof(theirs, field));               \
    QTest::newRow("sizeof " #theirs "." #field)                                                    \
        << qulonglong(sizeof(ours::field)) << qulonglong(sizeof(theirs::field));
#define STATUS_ROW(field) ROW(engine::py::Status, PyStatus, field)
#define LIST_ROW(field) ROW(engine::py::WideStringList, PyWideStringList, field)
#define CONFIG_ROW(field) ROW(engine::py::Config, PyConfig, field)
    VORNIK_PY_STATUS_FIELDS(STATUS_ROW)
    VORNIK_PY_WIDE_STRING_LIST_FIELDS(LIST_ROW)
    VORNIK_PY_CONFIG_FIELDS(CONFIG_ROW)
#undef CONFIG_ROW
#undef LIST_ROW
#undef STATUS_ROW
#undef ROW
}

void TestPythonConfig::layout() {
    QFETCH(qulonglong, ours);
    QFETCH(qulonglong, theirs);
    QCOMPARE(ours, theirs);
}

QTEST_GUILESS_MAIN(TestPythonConfig)
#include "test_python_config.moc"
