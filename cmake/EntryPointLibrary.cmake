# A shared library named exactly <name> (no "lib" prefix: engine.so, capta.dll) made of the
# objects of <core>, exporting only the names of its linker version script on Linux; on
# Windows the exports are the functions marked dllexport.
function(vornik_entry_point_library name core version_script)
    add_library(${name} SHARED)
    target_link_libraries(${name} PRIVATE ${core})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    if(NOT WIN32)
        target_link_options(${name} PRIVATE
            "LINKER:--version-script=${version_script}"
            "LINKER:--no-undefined")
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_script})
    endif()
endfunction()
