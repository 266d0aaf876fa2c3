// The name tables of the SDK handler groups, each kept by its own unit under runtime/sdk/.
#pragma once

#include "runtime/sdk/frame/named_handler.h"

#include <array>
#include <span>

// Each call returns a view, not a copy, so the table behind it has to outlive every span taken
// from it.
std::span<const NamedHandler> sif_rpc_handlers();
std::span<const NamedHandler> memstr_handlers();
std::span<const NamedHandler> heap_handlers();
std::span<const NamedHandler> math_handlers();
std::span<const NamedHandler> fio_handlers();
std::span<const NamedHandler> stdio_handlers();
std::span<const NamedHandler> reent_handlers();
std::span<const NamedHandler> sif_command_handlers();
std::span<const NamedHandler> sound_handlers();
std::span<const NamedHandler> vu0_handlers();
std::span<const NamedHandler> font_handlers();
std::span<const NamedHandler> dma_handlers();
std::span<const NamedHandler> packet_handlers();
std::span<const NamedHandler> mpeg_handlers();

// Gathers the group tables into one array to walk. The length is part of the type, so a new group
// needs its call added here and the 14 raised: an extra entry alone does not compile, while a
// raised count alone leaves an empty span at the end.
inline std::array<std::span<const NamedHandler>, 14> sdk_group_handlers() {
    return {sif_rpc_handlers(), memstr_handlers(), heap_handlers(),  math_handlers(),        fio_handlers(),
            stdio_handlers(),   reent_handlers(),  sif_command_handlers(), sound_handlers(), vu0_handlers(),
            font_handlers(),    dma_handlers(),    packet_handlers(), mpeg_handlers()};
}
