// The audio layer's control surface for tests and the capture tool (never included by the program):
// an output that renders on request instead of a device, and read-backs of the layer's state
// (implemented in platform/audio/audio_control.cpp).
#pragma once

#include <SDL.h>

#include <cstddef>

// Chosen before BASS_Init: BASS_Init then opens no device and succeeds, and nothing plays by itself;
// the music advances only through audioRenderOffline.
void audioUseOfflineOutput();

// The next BASS_Init fails as it does with no output device.
void audioFailNextInit();

// Mixes the next `frames` frames of the playing streams, interleaved stereo at the output rate
// (44100 Hz for the program), scaled by exactly the level last set. Frames past a stream's end,
// or with nothing playing, are zeros. Returns the frames written: `frames` once BASS_Init has
// succeeded in offline mode, 0 (nothing written) otherwise.
std::size_t audioRenderOffline(float* interleavedStereo, std::size_t frames);

// The master level last set by BASS_SetVolume (1 before any call).
float audioLevel();

// Streams created and not yet freed; a stream made with BASS_STREAM_AUTOFREE is freed once it has
// been played to its end.
std::size_t audioStreamCount();

// The format the open output device works in; freq 0 when no device is open.
SDL_AudioSpec audioDeviceFormat();

// Closes the output and frees every stream, as before the first BASS_Init; offline mode is
// chosen again only by audioUseOfflineOutput, a failure only by audioFailNextInit.
void audioReset();
