# One warnings target shared by every library, executable and test: warnings are errors.
add_library(farepay_warnings INTERFACE)
target_compile_options(farepay_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
