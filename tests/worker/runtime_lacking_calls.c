/* Takes the Python runtime's file name in a test's program folder, but has only one of the
 * calls the engine makes: the engine must count it as no runtime. */
__attribute__((visibility("default"))) int Py_IsNone(void* object) {
    return object == 0;
}
