// The audio calls the demo driver makes: one music stream played to its end, with a master level.
// Implemented over SDL2 audio output, decoding progressively with libsndfile.
#pragma once

#include "platform/win32.h"

#include <cstdint>

using QWORD = std::uint64_t;
using HSTREAM = DWORD;

constexpr DWORD BASS_DEVICE_STEREO = 0x8000;
constexpr DWORD BASS_STREAM_AUTOFREE = 0x40000;

BOOL BASS_Init(int device, DWORD frequency, DWORD flags, HWND window, const void* deviceId);
HSTREAM BASS_StreamCreateFile(BOOL fromMemory, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_SetVolume(float volume);
BOOL BASS_Start();
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
