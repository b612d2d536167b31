# Thread-sanitizer builds: every program starts other programs as plain forks
# (see tools/sanitizer/CloneAsFork.cpp). Included after all targets are defined.
add_library(kestrin_clone_as_fork OBJECT ${PROJECT_SOURCE_DIR}/tools/sanitizer/CloneAsFork.cpp)

function(kestrin_link_clone_as_fork dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE kestrin_clone_as_fork ${CMAKE_DL_LIBS})
            # Qt's libraries must find the definition in the executable.
            target_link_options(${target} PRIVATE LINKER:--export-dynamic-symbol=clone)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kestrin_link_clone_as_fork(${subdir})
    endforeach()
endfunction()

kestrin_link_clone_as_fork(${PROJECT_SOURCE_DIR})
