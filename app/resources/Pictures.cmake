# Turns the hand-drawn SVG sources into the PNG files the program loads. Shared by the
# resources and the device models, so both render with the same converter.
include_guard(GLOBAL)

# A build that cannot render (a cross build) takes the PNGs a native build of the same sources
# made, from the same place in that build's tree.
set(VORNIK_PICTURES_FROM "" CACHE PATH "Native build folder whose rendered PNGs are copied")

if(NOT VORNIK_PICTURES_FROM)
    find_program(VORNIK_RSVG_CONVERT rsvg-convert)
    if(NOT VORNIK_RSVG_CONVERT)
        message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) is needed to draw the pictures")
    endif()
endif()

# vornik_render_svg(<svg> <png> [<size>]): one PNG at the size the SVG states in its width and
# height, or <size> x <size> pixels.
function(vornik_render_svg svg png)
    set(scale)
    if(ARGC GREATER 2)
        set(scale --width=${ARGV2} --height=${ARGV2})
    endif()
    get_filename_component(dir ${png} DIRECTORY)
    get_filename_component(name ${png} NAME)
    if(VORNIK_PICTURES_FROM)
        file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${png})
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${CMAKE_COMMAND} -E copy ${VORNIK_PICTURES_FROM}/${rel} ${png}
            DEPENDS ${VORNIK_PICTURES_FROM}/${rel}
            VERBATIM)
    else()
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${VORNIK_RSVG_CONVERT} --format=png ${scale} --output=${png} ${svg}
            DEPENDS ${svg}
            COMMENT "Drawing ${name}"
            VERBATIM)
    endif()
endfunction()
