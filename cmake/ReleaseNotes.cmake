# What the packages say of their versions, from the two files that record them: NEWS (each
# release of the project: "farepay VERSION (YYYY-MM-DD)" and its "  * " items) and
# packaging/changelog (the Debian changelog). Their latest entries must be of the project's
# version, so that a new version cannot be packaged without its notes. Sets
#   FAREPAY_RELEASE_DATE        the date of the latest release (the manual pages')
#   FAREPAY_DEBIAN_REVISION     the Debian revision of the latest changelog entry ("1" of "2-1")
#   FAREPAY_APPSTREAM_RELEASES  a <release> element for each release, newest first

function(farepay_xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/packaging/changelog)

file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS news_lines ENCODING UTF-8)
set(FAREPAY_APPSTREAM_RELEASES "")
set(release_open OFF)
set(item "")
unset(FAREPAY_RELEASE_DATE)
# A closing line after the last one ends the last item and release.
foreach(line IN LISTS news_lines ITEMS "farepay END")
  if(line MATCHES "^farepay ([^ ]+)( \\(([0-9]+-[0-9]+-[0-9]+)\\))?$" OR line MATCHES "^  \\* (.*)$")
    if(NOT item STREQUAL "")
      farepay_xml_escape("${item}" item)
      string(APPEND FAREPAY_APPSTREAM_RELEASES "          <li>${item}</li>\n")
      set(item "")
    endif()
  endif()
  if(line MATCHES "^farepay ([^ ]+)( \\(([0-9]+-[0-9]+-[0-9]+)\\))?$")
    if(release_open)
      string(APPEND FAREPAY_APPSTREAM_RELEASES "        </ul>\n      </description>\n    </release>\n")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "END")
      break()
    endif()
    if(NOT CMAKE_MATCH_3)
      message(FATAL_ERROR "NEWS: \"${line}\" has no date (farepay VERSION (YYYY-MM-DD))")
    endif()
    if(NOT DEFINED FAREPAY_RELEASE_DATE)
      if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "NEWS: the latest release is ${CMAKE_MATCH_1}, the project's version "
          "${PROJECT_VERSION}: add its entry")
      endif()
      set(FAREPAY_RELEASE_DATE ${CMAKE_MATCH_3})
    endif()
    string(APPEND FAREPAY_APPSTREAM_RELEASES
      "    <release version=\"${CMAKE_MATCH_1}\" date=\"${CMAKE_MATCH_3}\">\n"
      "      <description>\n        <ul>\n")
    set(release_open ON)
  elseif(line MATCHES "^  \\* (.*)$")
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "NEWS: cannot read \"${line}\"")
  endif()
endforeach()
if(NOT DEFINED FAREPAY_RELEASE_DATE)
  message(FATAL_ERROR "NEWS: no release")
endif()
string(STRIP "${FAREPAY_APPSTREAM_RELEASES}" FAREPAY_APPSTREAM_RELEASES)

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^farepay \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry \"${changelog_top}\" is not of farepay (VERSION-REVISION)")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is for ${CMAKE_MATCH_1}, the project's version "
    "${PROJECT_VERSION}: add its entry")
endif()
set(FAREPAY_DEBIAN_REVISION ${CMAKE_MATCH_2})
