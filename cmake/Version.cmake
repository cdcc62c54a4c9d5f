# The programs' version is the project's (project() in CMakeLists.txt), compiled into the one
# file of each program that prints it, so that a new version rebuilds only those.
foreach(pair "farepay_desktop;desktop/CommandLine.cpp" "farepay-sandbox;server/main.cpp")
  list(GET pair 0 target)
  list(GET pair 1 file)
  if(TARGET ${target})
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_DEFINITIONS "FAREPAY_VERSION=\"${PROJECT_VERSION}\"")
  endif()
endforeach()
