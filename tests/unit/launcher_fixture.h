// A real launcher crowded with a blob of resource data, so that only a given
// number of bytes of room is left for what packtool would add.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace launcher_fixture {

using Bytes = std::vector<uint8_t>;

// `launcher` with an RT_RCDATA resource placed among its icons, of the size
// that leaves exactly `room` bytes (a multiple of 8) for its resources to grow.
Bytes LeavingRoom(const Bytes& launcher, size_t room);

}  // namespace launcher_fixture
