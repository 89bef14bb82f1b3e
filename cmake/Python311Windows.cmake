# The import library of python311.dll for Windows builds, made at configure time from
# python311.def (dlltool takes milliseconds); editing the .def re-runs the configuration.
# vornik_python311: link it to import exactly the listed functions from python311.dll.
set(VORNIK_PYTHON311_DEF ${CMAKE_CURRENT_LIST_DIR}/python311.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORNIK_PYTHON311_DEF})

if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${VORNIK_MINGW_TRIPLE}-dlltool dlltool)
endif()
if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool not found: it makes the python311.dll import library")
endif()

set(VORNIK_PYTHON311_IMPLIB ${CMAKE_BINARY_DIR}/python311/libpython311.dll.a)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/python311)
execute_process(
    COMMAND ${CMAKE_DLLTOOL} --input-def ${VORNIK_PYTHON311_DEF} --dllname python311.dll
            --output-lib ${VORNIK_PYTHON311_IMPLIB}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dlltool could not make the python311.dll import library: ${errors}")
endif()

add_library(vornik_python311 UNKNOWN IMPORTED GLOBAL)
set_target_properties(vornik_python311 PROPERTIES IMPORTED_LOCATION ${VORNIK_PYTHON311_IMPLIB})
