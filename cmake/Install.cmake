# The installed layout and its Debian package:
#   bin/{quillbox,glyphveil,qbxreg,qbxsvr}   lib/libqbxplatform.so*
#   lib/quillbox/plugins/glyvel.qbx          share/applications/quillbox.desktop
#   share/man/man1/*.1                       share/quillbox/translations/quillbox_*.qm
# Run paths are relative ($ORIGIN), so the tree works wherever it is copied.
include(GNUInstallDirs)
set(CMAKE_INSTALL_LIBDIR lib)  # one layout on every distribution: ../lib beside bin/

set_target_properties(qbxplatform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(quillbox glyphveil qbxreg qbxsvr PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
# The module sits two folders below lib/.
set_target_properties(glyvel PROPERTIES INSTALL_RPATH "$ORIGIN/../..")

install(TARGETS quillbox glyphveil qbxreg qbxsvr RUNTIME DESTINATION bin)
install(TARGETS qbxplatform LIBRARY DESTINATION lib NAMELINK_SKIP)
install(TARGETS glyvel LIBRARY DESTINATION lib/quillbox/plugins)
install(FILES ${PROJECT_SOURCE_DIR}/host/quillbox.desktop DESTINATION share/applications)
install(FILES ${QUILLBOX_QM_FILES} DESTINATION share/quillbox/translations)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/quillbox.1 ${PROJECT_SOURCE_DIR}/docs/man/glyphveil.1
              ${PROJECT_SOURCE_DIR}/docs/man/qbxreg.1 ${PROJECT_SOURCE_DIR}/docs/man/qbxsvr.1
        DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphveil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrane Software")
set(CPACK_PACKAGE_CONTACT "Kestrane Software <glyphveil@kestrane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Quillbox editor with the Glyphveil plug-in: mailto links hidden from address harvesters")
set(CPACK_PACKAGE_DESCRIPTION
    "Glyphveil turns an e-mail address and a link text into an HTML mailto link in which every
character is a numeric character reference. The package holds the Quillbox editor, the
glyvel.qbx plug-in module, the glyphveil command-line encoder and the qbxreg and qbxsvr tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the package's own library here, not among the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
# Beside the libraries dpkg-shlibdeps finds (Qt's among them; Debian's libqt6gui6 carries the
# xcb platform plug-in and its X libraries): what no program links but they need at run time.
# The forms toolkit draws its text with DejaVu Sans; Qt's own buttons and dialogs follow the
# user's language only with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-translations-l10n")
# The about box opens the home page with xdg-open; without it only that step is skipped.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
