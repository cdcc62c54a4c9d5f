# Install rules and the Debian packages (`make package`): farepay, the application, and
# farepay-sandbox, the sandbox server with a systemd user unit. Paths follow GNUInstallDirs;
# the packages install under CMAKE_INSTALL_PREFIX (`make package` sets /usr).
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
if(NOT TARGET farepay OR NOT TARGET farepay-sandbox)
  return()
endif()

set(FAREPAY_APP_ID vn.farepay.farepay)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

# The application: the program, its modules (loaded on first use, see desktop/ModuleLoader.h),
# its layouts, the desktop entry, the icon and the AppStream metainfo. Images are compiled in.
install(TARGETS farepay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(TARGETS farepay_media farepay_network LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/farepay COMPONENT app)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/layouts/ DESTINATION ${CMAKE_INSTALL_DATADIR}/farepay/layouts
  COMPONENT app FILES_MATCHING PATTERN "*.ui" PATTERN "ToolkitSample.ui" EXCLUDE)
install(FILES ${packaging}/${FAREPAY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
configure_file(${packaging}/${FAREPAY_APP_ID}.metainfo.xml ${PROJECT_BINARY_DIR}/packaging/${FAREPAY_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${FAREPAY_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
install(DIRECTORY ${packaging}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/app_icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${FAREPAY_APP_ID}.svg COMPONENT app)

# The sandbox: the server, the certificate maker and the start script its user unit runs.
set(sandbox_libexec ${CMAKE_INSTALL_LIBEXECDIR}/farepay-sandbox)
set(FAREPAY_SANDBOX ${CMAKE_INSTALL_FULL_BINDIR}/farepay-sandbox)
set(FAREPAY_MAKE_CERTS ${CMAKE_INSTALL_FULL_LIBEXECDIR}/farepay-sandbox/make-certs)
set(FAREPAY_SANDBOX_START ${CMAKE_INSTALL_FULL_LIBEXECDIR}/farepay-sandbox/start)
configure_file(${packaging}/farepay-sandbox-start.in ${PROJECT_BINARY_DIR}/packaging/start @ONLY)
configure_file(${packaging}/farepay-sandbox.service.in ${PROJECT_BINARY_DIR}/packaging/farepay-sandbox.service @ONLY)
install(TARGETS farepay-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sandbox)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/make-certs.sh DESTINATION ${sandbox_libexec} RENAME make-certs
  COMPONENT sandbox)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/start DESTINATION ${sandbox_libexec} COMPONENT sandbox)
install(FILES ${PROJECT_BINARY_DIR}/packaging/farepay-sandbox.service DESTINATION lib/systemd/user
  COMPONENT sandbox)

# The desktop entry, the metainfo and the user unit, as installed, pass their validators.
add_test(NAME packaging_metadata COMMAND ${packaging}/validate.sh metadata ${PROJECT_BINARY_DIR})
add_test(NAME packaging_user_unit COMMAND ${packaging}/validate.sh unit ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
set_tests_properties(packaging_metadata packaging_user_unit PROPERTIES SKIP_RETURN_CODE 77)

# Everything the packages hold, so a package build can leave the tests and benchmarks out.
add_custom_target(package_contents DEPENDS farepay farepay_media farepay_network farepay-sandbox)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME farepay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "farepay developers <dev@farepay.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app sandbox)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Beside the libraries dpkg-shlibdeps finds: what is loaded or run rather than linked.
set(CPACK_DEBIAN_APP_PACKAGE_NAME farepay)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION misc)
# Vietnamese glyphs in the condensed cut the front end draws with (desktop/Fonts.cpp); libcurl,
# libsecret and libcrypto, opened at their first use (platform/SharedLibrary.h).
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, libcurl4, libsecret-1-0, libssl3")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "gnome-keyring, gstreamer1.0-plugins-good, qt6-wayland")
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
