# libpelto.so: the multi-table reader, a kernel extension of its own.  It is
# built from its folder plus the shared host sources it calls
# (its own copy of them) and links no other deliverable.
set(PELTO_SHARED_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/src/host/extload.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/host/kernel_access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/host/log/log.cpp)
file(GLOB PELTO_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/host/text/*.cpp
                                               ${CMAKE_CURRENT_SOURCE_DIR}/src/host/text/*.c
                                               ${CMAKE_CURRENT_SOURCE_DIR}/src/host/strings/*.cpp)
add_library(pelto SHARED ${PELTO_SOURCES} ${PELTO_SHARED_SOURCES} ${PELTO_TEXT_SOURCES})
add_dependencies(pelto vexa_grammar)
target_include_directories(pelto PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${VEXA_GENERATED} ${CMAKE_SOURCE_DIR}/qvkernel/diag
                                         ${CMAKE_SOURCE_DIR}/qvkernel/include)
target_link_libraries(pelto PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
# Only the binding entries and the entry are exported; every symbol must
# resolve inside the library.
set_target_properties(pelto PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                       VISIBILITY_INLINES_HIDDEN ON)
target_link_options(pelto PRIVATE -Wl,--no-undefined)
