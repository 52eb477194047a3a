# What a system install holds besides the program: the manual pages (gzip-compressed, as Debian
# ships them), the bash and zsh completions, links for the other two program names, the copyright
# file and the changelog, and the Debian package that carries them all (cpack -G DEB in a build
# folder).

# A symbolic link made at install time, so it lands in DESTDIR or in CPack's staging tree alike.
function(talvenix_install_link dir target name)
  install(CODE "file(CREATE_LINK ${target} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${name}\" SYMBOLIC)")
endfunction()

set(talvenix_pages docs/clipchain.1 docs/Talvenix.7)
foreach(page ${talvenix_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\." "" section ${name})
  set(dir ${CMAKE_BINARY_DIR}/man/man${section})
  add_custom_command(OUTPUT ${dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${page} ${dir}/${name}
    COMMAND gzip -9nf ${dir}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${page} VERBATIM)
  list(APPEND talvenix_compressed_pages ${dir}/${name}.gz)
  install(FILES ${dir}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${talvenix_compressed_pages})

set(completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completion/clipchain.bash DESTINATION ${completions} RENAME clipchain)
install(FILES completion/_clipchain DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
foreach(alias clipstack cliptweak)
  talvenix_install_link(${CMAKE_INSTALL_MANDIR}/man1 clipchain.1.gz ${alias}.1.gz)
  talvenix_install_link(${completions} clipchain ${alias})
endforeach()

# Debian's strip (dh_strip) also drops the compilers' .comment and .note sections; CMake's keeps them.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/clipchain\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")

# The licence in LICENSE becomes Debian's machine-readable copyright file, its text indented as a
# paragraph of that format (an empty line written as " .").
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c)\" line followed by the licence's text")
endif()
set(talvenix_copyright ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" talvenix_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " talvenix_license_text " ${talvenix_license_text}")
set(talvenix_docdir ${CMAKE_INSTALL_DATADIR}/doc/talvenix)
configure_file(cmake/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${talvenix_docdir})

# The changelog, compressed as Debian wants it: the best compression, no name or time stamp.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/changelog ${CMAKE_BINARY_DIR}/doc/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${talvenix_docdir})
# Texts lintian would take for misspellings, kept as they are on purpose.
install(FILES cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME talvenix)

set(CPACK_PACKAGE_NAME talvenix)
set(CPACK_PACKAGE_VENDOR Talvenix)
set(CPACK_PACKAGE_CONTACT "Talvenix developers <${TALVENIX_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "join, stack and change QuickTime and MPEG-4 movies without re-encoding")
set(CPACK_PACKAGE_DESCRIPTION [[
clipchain joins movies end to end, clipstack lays them over one another so
that their tracks play at the same time, and cliptweak changes one movie
(tracks, chapters, matrices, rate). The output is a reference movie, a
self-contained movie or an MPEG-4 file; no media is decoded or re-encoded.
MP3 files are imported and iTunes tags converted.]])
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
