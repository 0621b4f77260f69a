# Installation on Linux and the Debian package.
#
#   cmake --install <build> --prefix <dir>   installs the program, the device
#                                            simulator, the menu entry, icons,
#                                            manual pages and AppStream data
#   cmake --build <build> --target package   makes linkwart_<version>_<arch>.deb
#                                            in <build> (same as running cpack)
include(GNUInstallDirs)

install(TARGETS linkwart linkwart-device linkwart-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/linkwart.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon is pixel art: the larger sizes are committed, scaled without
# smoothing, so menus that want more than 32 pixels show sharp edges.
set(LINKWART_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/app/linkwart.png DESTINATION ${LINKWART_ICON_DIR}/32x32/apps)
foreach(size IN ITEMS 64x64 128x128)
  install(FILES ${PROJECT_SOURCE_DIR}/app/icons/linkwart-${size}.png
          DESTINATION ${LINKWART_ICON_DIR}/${size}/apps RENAME linkwart.png)
endforeach()
# Debian keeps the licence under the package's name, not the project's.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/linkwart
        RENAME copyright)
# Software centres list the program from its AppStream metadata.
set(LINKWART_METAINFO_ID invalid.linkwart.Linkwart)
install(FILES ${PROJECT_SOURCE_DIR}/app/linkwart.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${LINKWART_METAINFO_ID}.metainfo.xml)

# The manual pages and the changelog, compressed as Debian ships them: gzip
# -9n, with no name or time stamp inside, so the same sources give the same
# package.
find_program(LINKWART_GZIP gzip REQUIRED)
set(LINKWART_PACKAGING_FILES ${PROJECT_BINARY_DIR}/packaging)
function(linkwart_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  set(copy ${LINKWART_PACKAGING_FILES}/gzip/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LINKWART_PACKAGING_FILES}/gzip
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${LINKWART_GZIP} -9nf ${copy}
    COMMAND ${CMAKE_COMMAND} -E rename ${copy}.gz ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The changelog's latest entry is this version: lintian and apt read it so.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog LINKWART_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT LINKWART_CHANGELOG_TOP MATCHES "^linkwart \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog does not begin with version ${PROJECT_VERSION}: "
                      "${LINKWART_CHANGELOG_TOP}")
endif()
set(LINKWART_COMPRESSED ${LINKWART_PACKAGING_FILES}/changelog.gz)
linkwart_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${LINKWART_PACKAGING_FILES}/changelog.gz)
install(FILES ${LINKWART_PACKAGING_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/linkwart)
foreach(page IN ITEMS linkwart linkwart-device linkwart-check)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${LINKWART_PACKAGING_FILES}/${page}.1
                 @ONLY)
  linkwart_gzip(${LINKWART_PACKAGING_FILES}/${page}.1 ${LINKWART_PACKAGING_FILES}/${page}.1.gz)
  list(APPEND LINKWART_COMPRESSED ${LINKWART_PACKAGING_FILES}/${page}.1.gz)
  install(FILES ${LINKWART_PACKAGING_FILES}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(linkwart_packaging_files ALL DEPENDS ${LINKWART_COMPRESSED})

set(LINKWART_PACKAGE_MAINTAINER "The Linkwart developers <maintainers@linkwart.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME linkwart)
set(CPACK_PACKAGE_VENDOR "The Linkwart developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check whether this PC can reach a network controller device")
# Debian shows the long description as it is: lines of at most 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Linkwart checks step by step whether this PC can reach a controller device on"
       "the network: the sockets layer, the network connection, the Internet"
       "connection (optional), an ICMP echo to the device and a query to the"
       "device's controller service on UDP port 11080. Each verdict is shown as a"
       "green or red lamp. Linkwart also lists the PC's own IPv4 addresses and warns"
       "when there are several interfaces."
       ""
       "Linkwart prüft Schritt für Schritt, ob dieser PC einen Netzwerk Baustein"
       "erreicht, und zeigt jedes Ergebnis als grüne oder rote Lampe.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LINKWART_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; setcap is what the postinst needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcap2-bin)
# The search names the maker of each MAC from the IEEE list where it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ieee-data)

# The echo needs a raw ICMP socket wherever net.ipv4.ping_group_range leaves
# the user out (Debian's default leaves everyone out), so the postinst gives
# each program that sends echoes CAP_NET_RAW, as Debian does for ping:
# permitted, not effective; the program opens its raw sockets at start and
# then drops the capability. A program added here must call
# PrepareEchoSockets first thing in main.
set(LINKWART_NET_RAW_PROGRAMS linkwart linkwart-check)
list(TRANSFORM LINKWART_NET_RAW_PROGRAMS
     PREPEND ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/)
list(JOIN LINKWART_NET_RAW_PROGRAMS " " LINKWART_NET_RAW_PROGRAMS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${PROJECT_BINARY_DIR}/debian/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# "package_source" must not sweep up build folders or the repository.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/build-.*/" "/out/")

set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
