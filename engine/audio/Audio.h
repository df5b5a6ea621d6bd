#pragma once
// Everything of engine/audio: the system, the components, clips, the synthesiser and WAV files.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/audio/ClipSynth.h"
#include "engine/audio/WavFile.h"
