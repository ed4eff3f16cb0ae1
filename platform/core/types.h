// Fixed-width names the program's records and messages are written with.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using BOOL = int;

// A window handle is a small integer registered by the window layer; 0 is no window.
using HWND = int;

// A thread handle of the layer's threads: the thread's id in its message-queue registry; 0 is none.
using ThreadId = std::uint32_t;

// Application-private window and thread messages are numbered from WM_USER.
constexpr UINT WM_USER = 0x400;

// Results of waits, as the program tests them.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
