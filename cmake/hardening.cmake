# The flags Debian builds its packages with (dpkg-buildflags with hardening=+all): stack
# protection, format checks, a read-only relocation table bound at start, and fortified string and
# memory calls. Fortification needs an optimized build and would stand in the sanitizers' way, so
# Debug, sanitizer and fuzz builds go without it. Release builds also leave the source folder out
# of the binary, so that the package does not depend on where it was built.
option(TALVENIX_HARDEN "Build with Debian's hardening flags" ON)
if(TALVENIX_HARDEN)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  if(NOT TALVENIX_SANITIZE AND NOT TALVENIX_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
endif()
add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>")
