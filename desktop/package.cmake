# A Debian package of what "cmake --install" installs: cpack -G DEB in the build folder makes
# mobirum_<version>_<arch>.deb. The packages it depends on come from dpkg-shlibdeps (the web
# engine's library brings its helper process, libqt6webenginecore6-bin, along).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mobirum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${MOBIRUM_DEVELOPER}")
set(CPACK_PACKAGE_CONTACT "${MOBIRUM_DEVELOPER} <${MOBIRUM_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader and editor of an offline knowledge base about mobile phones")
# Lines of at most 80 columns, as Debian's tools want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Mobirum keeps a knowledge base of HTML articles about mobile phones in a plain\n\
folder: browse them by category, read them, search the whole base, and write\n\
and file new articles. The interface is in Russian. The first start fills the\n\
user's own base with the sample base.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: Qt's Russian texts for the dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MOBIRUM_HOMEPAGE}")
include(CPack)
