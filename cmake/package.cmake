# What a system install holds besides the program: the manual pages (gzip-compressed, as Debian
# ships them), the bash and zsh completions, links for the other two program names, and the Debian package
# that carries them all (cpack -G DEB in a build folder).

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

set(CPACK_PACKAGE_NAME talvenix)
set(CPACK_PACKAGE_VENDOR Talvenix)
set(CPACK_PACKAGE_CONTACT "Talvenix <${TALVENIX_SUPPORT_EMAIL}>")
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
