# Install rules and the Debian packages (`make package`, packaging/build-packages.sh): farepay,
# the application, and farepay-sandbox, the sandbox server with a systemd user unit, each with
# its -dbgsym package. Paths follow GNUInstallDirs; the packages install under
# CMAKE_INSTALL_PREFIX (`make package` sets /usr).
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
if(NOT TARGET farepay OR NOT TARGET farepay-sandbox)
  return()
endif()

# Build settings of the packages only (nothing of them is compiled in).
set(PackageMaintainer "farepay team <team@farepay.vn>" CACHE STRING "The packages' Maintainer field")
set(HomepageURL "https://farepay.vn/" CACHE STRING "The project's home page; the AppStream screenshots are under it, in screenshots/")

string(REGEX REPLACE "/+$" "" FAREPAY_SCREENSHOTS_URL "${HomepageURL}")
string(APPEND FAREPAY_SCREENSHOTS_URL "/screenshots/")
set(FAREPAY_APP_ID vn.farepay.farepay)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseNotes.cmake)

# Installed files and folders have the modes of the Debian policy, whatever the checkout's umask
# (install(FILES) gives 0644 of itself, install(DIRECTORY) the source's modes unless told).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data_tree FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# A compressed copy, as Debian installs manual pages and changelogs: gzip -9n, without a name
# or a time, so that two builds give the same bytes.
function(farepay_gzip input output)
  execute_process(COMMAND gzip -9n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()

# The documents both packages carry in /usr/share/doc/PACKAGE: the copyright, the Debian
# changelog and the upstream one (NEWS).
configure_file(${packaging}/copyright.in ${generated}/copyright @ONLY)
farepay_gzip(${packaging}/changelog ${generated}/changelog.Debian.gz)
farepay_gzip(${PROJECT_SOURCE_DIR}/NEWS ${generated}/changelog.gz)
foreach(manual farepay farepay-sandbox)
  configure_file(${packaging}/man/${manual}.1.in ${generated}/${manual}.1 @ONLY)
  farepay_gzip(${generated}/${manual}.1 ${generated}/${manual}.1.gz)
endforeach()
function(farepay_documents component package)
  install(FILES ${generated}/copyright ${generated}/changelog.Debian.gz ${generated}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${generated}/${package}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${component})
  if(EXISTS ${packaging}/lintian/${package})
    install(FILES ${packaging}/lintian/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      COMPONENT ${component})
  endif()
endfunction()

# The compilers' identification strings (.comment) serve no installed program; the debug
# information goes to the -dbgsym packages (CPack splits it off by build ID).
function(farepay_drop_comment component)
  foreach(file IN LISTS ARGN)
    install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)" COMPONENT ${component})
  endforeach()
endfunction()

# The application: the program, its modules (loaded on first use, see desktop/ModuleLoader.h),
# its layouts, the desktop entry, the icon and the AppStream metainfo. Images are compiled in.
set(app_modules ${CMAKE_INSTALL_LIBDIR}/farepay)
install(TARGETS farepay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(TARGETS farepay_media farepay_network LIBRARY DESTINATION ${app_modules} COMPONENT app
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
farepay_drop_comment(app ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:farepay>
  ${app_modules}/$<TARGET_FILE_NAME:farepay_media> ${app_modules}/$<TARGET_FILE_NAME:farepay_network>)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/layouts/ DESTINATION ${CMAKE_INSTALL_DATADIR}/farepay/layouts
  COMPONENT app ${data_tree} FILES_MATCHING PATTERN "*.ui" PATTERN "ToolkitSample.ui" EXCLUDE)
install(FILES ${packaging}/${FAREPAY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT app)
configure_file(${packaging}/${FAREPAY_APP_ID}.metainfo.xml ${generated}/${FAREPAY_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${FAREPAY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT app)
install(DIRECTORY ${packaging}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons ${data_tree} COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/app_icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${FAREPAY_APP_ID}.svg
  COMPONENT app)
farepay_documents(app farepay)

# The sandbox: the server, the certificate maker and the start script its user unit runs.
set(sandbox_libexec ${CMAKE_INSTALL_LIBEXECDIR}/farepay-sandbox)
set(FAREPAY_SANDBOX ${CMAKE_INSTALL_FULL_BINDIR}/farepay-sandbox)
set(FAREPAY_MAKE_CERTS ${CMAKE_INSTALL_FULL_LIBEXECDIR}/farepay-sandbox/make-certs)
set(FAREPAY_SANDBOX_START ${CMAKE_INSTALL_FULL_LIBEXECDIR}/farepay-sandbox/start)
configure_file(${packaging}/farepay-sandbox-start.in ${generated}/start @ONLY)
configure_file(${packaging}/farepay-sandbox.service.in ${generated}/farepay-sandbox.service @ONLY)
install(TARGETS farepay-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sandbox)
farepay_drop_comment(sandbox ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:farepay-sandbox>)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/make-certs.sh DESTINATION ${sandbox_libexec} RENAME make-certs
  COMPONENT sandbox)
install(PROGRAMS ${generated}/start DESTINATION ${sandbox_libexec} COMPONENT sandbox)
install(FILES ${generated}/farepay-sandbox.service DESTINATION lib/systemd/user
  COMPONENT sandbox)
farepay_documents(sandbox farepay-sandbox)

# The desktop entry, the metainfo and the user unit, as installed, pass their validators; the
# manual pages format without a warning.
add_test(NAME packaging_metadata COMMAND ${packaging}/validate.sh metadata ${PROJECT_BINARY_DIR})
add_test(NAME packaging_user_unit COMMAND ${packaging}/validate.sh unit ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
add_test(NAME packaging_manuals COMMAND ${packaging}/validate.sh manuals ${PROJECT_BINARY_DIR})
set_tests_properties(packaging_metadata packaging_user_unit packaging_manuals PROPERTIES SKIP_RETURN_CODE 77)

# Everything the packages hold, so a package build can leave the tests and benchmarks out.
add_custom_target(package_contents DEPENDS farepay farepay_media farepay_network farepay-sandbox)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME farepay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FAREPAY_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT "${PackageMaintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PackageMaintainer}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HomepageURL}")
set(CPACK_DEBIAN_PACKAGE_SOURCE farepay)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app sandbox)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Beside the libraries dpkg-shlibdeps finds: what is loaded or run rather than linked.
set(CPACK_DEBIAN_APP_PACKAGE_NAME farepay)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION misc)
# Vietnamese glyphs in the condensed cut the front end draws with (desktop/Fonts.cpp); libcurl
# and libcrypto, opened at their first use (platform/SharedLibrary.h). libsecret is opened the
# same way, and without it nothing is remembered: a recommendation.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, libcurl4, libssl3")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "libsecret-1-0, gnome-keyring, gstreamer1.0-plugins-good, qt6-wayland")
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "farepay-sandbox")
set(CPACK_DEBIAN_APP_DESCRIPTION "Taxi fare payment by QR code
farepay pays a taxi fare to a payment server: type the fare, scan the ride's
QR code, and see the payment in the history. Vietnamese; amounts in dong.

Built for the payment server at ${ServerHost}.")
set(CPACK_DEBIAN_SANDBOX_PACKAGE_NAME farepay-sandbox)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_DEPENDS "openssl")  # makes the sandbox's local CA on first start
set(CPACK_DEBIAN_SANDBOX_DESCRIPTION "Sandbox payment server for farepay
A local payment server with demo data, so that farepay can be tried and
tested on one machine. It listens on loopback only. Start it with
'systemctl --user start farepay-sandbox'; its data is kept in
~/.local/share/farepay-sandbox.")
include(CPack)
