# A program that loads the backend plug-ins (sdk/CMakeLists.txt): its qelsdk link takes the
# plug-in loader instead of the backends' code, the plug-ins are built with it, and it exports
# to them the symbols they use of its board, configuration and logging code. With GNU or LLVM
# binutils only those symbols are exported (a dynamic list made from the plug-ins), elsewhere
# every symbol (ENABLE_EXPORTS).
function(qel_load_backend_plugins target)
    set_target_properties(${target} PROPERTIES QEL_BACKEND_PLUGINS ON)
    if(NOT QEL_BACKEND_PLUGIN_TARGETS)
        return()
    endif()
    add_dependencies(${target} ${QEL_BACKEND_PLUGIN_TARGETS})
    if(NOT (CMAKE_NM AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND UNIX AND NOT APPLE))
        set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
        return()
    endif()
    set(files)
    foreach(plugin IN LISTS QEL_BACKEND_PLUGIN_TARGETS)
        list(APPEND files $<TARGET_FILE:${plugin}>)
    endforeach()
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.plugin-exports)
    add_custom_command(OUTPUT ${list_file}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DPLUGINS=${files}" -DOUTPUT=${list_file}
                -P ${PROJECT_SOURCE_DIR}/cmake/BackendPluginExports.cmake
        DEPENDS ${QEL_BACKEND_PLUGIN_TARGETS} ${PROJECT_SOURCE_DIR}/cmake/BackendPluginExports.cmake
        COMMENT "Symbols the backend plug-ins take from ${target}" VERBATIM)
    add_custom_target(${target}_plugin_exports DEPENDS ${list_file})
    add_dependencies(${target} ${target}_plugin_exports)
    target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list_file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
endfunction()
