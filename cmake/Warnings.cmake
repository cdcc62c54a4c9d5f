# One warnings target shared by every library, executable and test. Warnings are errors where we
# choose the compiler (every `make` target and CI turn FAREPAY_WERROR on); a plain CMake configure,
# as a packager or user does it, keeps them warnings so a newer or older compiler cannot stop a build.
# (-Wnull-dereference is left out: GCC 12 reports it inside the standard library at -O2.)
option(FAREPAY_WERROR "Treat compiler warnings as errors" OFF)
add_library(farepay_warnings INTERFACE)
target_compile_options(farepay_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough $<$<BOOL:${FAREPAY_WERROR}>:-Werror>)
