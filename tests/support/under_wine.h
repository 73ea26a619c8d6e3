// Whether this Windows program runs under Wine rather than on Windows: a few
// checks meet gaps of Wine itself and say so instead of failing.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace rkv::test {

// Wine's ntdll names itself; Windows' has no such function.
inline bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace rkv::test
