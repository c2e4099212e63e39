# A build against LLVM's C++ library (libc++) unpacked outside the system's
# folders by scripts/private-libcxx, with clang as the compiler:
#   -DCMAKE_PROJECT_INCLUDE=<this file> -DTAVO_LIBCXX_DIR=<the folder it prints>
# C++ sources see only that folder's standard headers. Programs and shared
# libraries link its libraries and find them at run time through an
# old-style run path (DT_RPATH), which, unlike DT_RUNPATH, also serves the
# libraries that libc++ itself needs (libc++abi, libunwind).
if(NOT TAVO_LIBCXX_DIR OR NOT EXISTS "${TAVO_LIBCXX_DIR}/include/c++/v1")
  message(FATAL_ERROR "TAVO_LIBCXX_DIR must name the folder that scripts/private-libcxx prints")
endif()
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-nostdinc++>"
  "$<$<COMPILE_LANGUAGE:CXX>:-isystem${TAVO_LIBCXX_DIR}/include/c++/v1>")
add_link_options(-stdlib=libc++ "-L${TAVO_LIBCXX_DIR}/lib"
  "LINKER:--disable-new-dtags" "LINKER:-rpath,${TAVO_LIBCXX_DIR}/lib")
