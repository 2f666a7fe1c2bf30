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
