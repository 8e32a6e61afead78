// The song of a package told by its content, whether it is the file an
// author gives or the song segment of a packaged file, and the player
// variant each format gets.
#pragma once
#include <stdint.h>

#include <string>

#include "byte_source.h"
#include "file_io.h"
#include "image_loaders.h"
#include "package_reader.h"
#include "song_format.h"

namespace packaging {

using core::SongFormat;

// The `length` bytes at `offset` of `source`, read as a song.
core::SongCheck RecogniseSongAt(ByteSource* source, uint64_t offset, uint64_t length, SongFormat* format);

// "'tune.ogg' is not a MIDI, WAV or MP3 song (...)": packtool's line and
// the packager's, for any other file.
std::string NotASongMessage(const std::string& path);

// Opens the author's song and tells its format.
bool OpenSongFile(const std::string& path, InputFile* file, SongFormat* format, std::string* error);

// Fills `reading->music`: the song segment told by its content, the player
// segment compared with the built-in variants.
void ReadMusic(ByteSource* file, const BuiltInImages& images, PackageReading* reading);

// "MIDI player" and the like: the built-in player variant for a format.
std::string PlayerName(SongFormat format);

}  // namespace packaging
