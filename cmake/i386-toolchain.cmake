# 32-bit x86 Linux: everything is built with -m32 on an amd64 host (g++-multilib).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Compiled PL/I code aligns the stack to 4 bytes only, and the condition manager walks EBP
# chains, so every frame keeps its frame pointer and realigns where it needs to.
set(_rt_machine "-m32 -march=i686 -mfpmath=387 -fno-omit-frame-pointer -mstackrealign -fPIC")
set(CMAKE_C_FLAGS_INIT "${_rt_machine}")
set(CMAKE_CXX_FLAGS_INIT "${_rt_machine}")
set(CMAKE_ASM_FLAGS_INIT "-m32")
# Every module names the libraries it links, in any order (the start-up library refers to the
# core from inside a static archive), so no library is dropped as unneeded. Procedure trailers
# sit in the code and hold addresses, so modules carry text relocations on purpose.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -Wl,--no-as-needed -Wl,-z,notext")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32 -Wl,--no-as-needed -Wl,-z,notext")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
