# cmake -DFROM=<file> -DTO=<file> -P CopyIfMissing.cmake: copies FROM to TO unless TO exists
# (an existing file may hold a user's data).
if(NOT EXISTS "${TO}")
    get_filename_component(dir "${TO}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${FROM}" "${TO}")
endif()
