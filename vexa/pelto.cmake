# libpelto.so: the multi-table reader, a kernel extension of its own.
add_library(pelto SHARED ${PELTO_SOURCES})
target_include_directories(pelto PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/qvkernel/include)
