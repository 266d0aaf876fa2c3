// Small MPEG-2 streams made by the ffmpeg command in a private folder, for the MPEG library's tests.
#pragma once

#include "tests/support/files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Elementary video of `frames` test pictures at 29.97 Hz; empty when the command is missing or fails.
inline std::string make_mpeg2_video(const std::filesystem::path& dir, int width, int height, int frames,
                                    const std::string& extra = "") {
    const std::filesystem::path out = dir / "video.m2v";
    const std::string command = "ffmpeg -v error -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=30000/1001 -frames:v " + std::to_string(frames) +
                                " -c:v mpeg2video -g 6 -bf 2 " + extra + " -y " + out.string() + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return qor_test::read_file(out);
}

// The same video as a program stream.
inline std::string make_program_stream(const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "video.mpg";
    const std::string command = "ffmpeg -v error -i " + (dir / "video.m2v").string() + " -c copy -f vob -y " +
                                out.string() + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return qor_test::read_file(out);
}
