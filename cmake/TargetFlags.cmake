# The compiler flags each of the project's targets carries: warnings and, with QEL_SANITIZE,
# AddressSanitizer and UndefinedBehaviorSanitizer. Only GCC and Clang get these flags; another
# compiler builds the targets with its own defaults.
function(qel_target_flags target)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(QEL_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# An object library whose objects go into a shared library: position-independent code, and with
# GCC calls within the library bound at compile time as they were in the program (Clang does so
# by default), so that the library runs the program's code as fast as the program did.
function(qel_shared_objects target)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    endif()
endfunction()
