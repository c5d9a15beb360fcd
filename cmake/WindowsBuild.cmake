# What every Windows target shares: the Windows 8 API (the precise system time) and wide
# characters by default.
add_compile_definitions(_WIN32_WINNT=0x0602 WINVER=0x0602 UNICODE _UNICODE NOMINMAX)
# Resource scripts (icons, manifest, version record), for the programs and the window's tests.
enable_language(RC)
