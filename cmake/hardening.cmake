# The programs built as Debian builds its packages (dpkg-buildflags'
# hardening): fortified string and memory functions, a stack protector, and
# relocations resolved and made read-only at start. The sanitizer build keeps
# its own instrumentation alone.
option(KV_HARDENING "Build with Debian's hardening flags" ON)
if(KV_HARDENING AND NOT KV_SANITIZE)
  # Fortifying needs the optimiser; a Debug build would only warn.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
