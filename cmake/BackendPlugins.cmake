# A program that loads the backend plug-ins (sdk/CMakeLists.txt): its qelsdk link takes the core
# library with the plug-in loader (qelcore, which the plug-ins link as well) instead of the one
# with the backends' code, and the plug-ins are built with it.
function(qel_load_backend_plugins target)
    set_target_properties(${target} PROPERTIES QEL_BACKEND_PLUGINS ON)
    if(QEL_BACKEND_PLUGIN_TARGETS)
        add_dependencies(${target} ${QEL_BACKEND_PLUGIN_TARGETS})
    endif()
endfunction()
