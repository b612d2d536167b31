# `make package`: a Debian package of the installed files, depending on the
# packages that provide the shared libraries the binary links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrin")
set(CPACK_PACKAGE_CONTACT "Kestrin developers <kestrin@kestrin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop task manager")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrin shows what the computer is running and how its processors, memory,\n"
    "disks and network adapters are used, in one window with five tabs: Processes,\n"
    "Performance, Users, Details and Services. It can end a process, open a\n"
    "program's file location, start a new task and change or pause its refresh rate.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The icon is found through the hicolor theme; the icons of other programs
# come from the common theme when the desktop has none of its own. Qt's
# Wayland plugin is loaded, not linked, so shlibdeps cannot see it: without
# it a Wayland session runs the window through Xwayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme, qt6-wayland")
# The id databases name disks and network adapters that udev has not named.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme, pci.ids, usb.ids")
include(CPack)
