// The audio calls the demo driver makes: one music stream played to its end, with a master level;
// and the few more the preview makes to pause the music, move it to a time and free it.
// Implemented over SDL2 audio output, decoding progressively with libsndfile, in platform/audio/
// (the calls in bass_calls.cpp).
#pragma once

#include "platform/win32.h"

#include <cstdint>

using QWORD = std::uint64_t;
using HSTREAM = DWORD;

constexpr DWORD BASS_DEVICE_STEREO = 0x8000;
constexpr DWORD BASS_STREAM_AUTOFREE = 0x40000;
constexpr DWORD BASS_POS_BYTE = 0;

BOOL BASS_Init(int device, DWORD frequency, DWORD flags, HWND window, const void* deviceId);
HSTREAM BASS_StreamCreateFile(BOOL fromMemory, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_SetVolume(float volume);
BOOL BASS_Start();
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);

// A position in bytes of the stream's output: 32-bit float stereo frames at the output's rate.
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position, DWORD mode);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_StreamFree(HSTREAM handle);
