# One warnings target shared by every library, executable and test: warnings are errors.
# (-Wnull-dereference is left out: GCC 12 reports it inside the standard library at -O2.)
add_library(farepay_warnings INTERFACE)
target_compile_options(farepay_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
