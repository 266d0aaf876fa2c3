#pragma once
// PNG files of RGBA8 pictures (screenshots and reference pictures).

#include <cstdint>
#include <string>
#include <vector>

namespace qor_host {

bool write_png_rgba(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
                    std::string& error);
bool read_png_rgba(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                   std::string& error);

} // namespace qor_host
