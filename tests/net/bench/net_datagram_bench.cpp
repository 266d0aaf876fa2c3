// Datagrams encoded and decoded per second: the largest relay, and the joiner's input message.
#include <benchmark/benchmark.h>

#include "net/datagrams/net_message.h"

namespace {

using namespace qor_net;

// Twelve frames of four players make 48 inputs, covering frames 1000 to 1011.
NetMessage relay_message() {
    NetRelay relay;
    relay.players = 4;
    relay.first_frame = 1000;
    relay.inputs.assign(4 * 12, neutral_input());
    return NetMessage{0x1234, relay};
}

// One player's inputs for four frames in a row, 1000 to 1003.
NetMessage input_message() {
    NetInputs in;
    in.player_index = 1;
    in.first_frame = 1000;
    in.inputs.assign(4, neutral_input());
    return NetMessage{0x1234, in};
}

// The message is built by the caller before the loop, so only encoding is timed. DoNotOptimize
// keeps the unused result from being optimized away.
void encode(benchmark::State& state, const NetMessage& message) {
    for (auto _ : state) benchmark::DoNotOptimize(encode_message(message));
    state.SetItemsProcessed(state.iterations());
}

// Encoding happens once, outside the timed loop, and one output message is reused by every
// iteration. ClobberMemory makes the compiler treat the writes to it as seen, so they stay in the
// measurement.
void decode(benchmark::State& state, const NetMessage& message) {
    const std::vector<uint8_t> bytes = encode_message(message);
    NetMessage out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_message(bytes.data(), bytes.size(), out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_EncodeRelay(benchmark::State& state) { encode(state, relay_message()); }
void BM_DecodeRelay(benchmark::State& state) { decode(state, relay_message()); }
void BM_EncodeInput(benchmark::State& state) { encode(state, input_message()); }
void BM_DecodeInput(benchmark::State& state) { decode(state, input_message()); }
BENCHMARK(BM_EncodeRelay);
BENCHMARK(BM_DecodeRelay);
BENCHMARK(BM_EncodeInput);
BENCHMARK(BM_DecodeInput);

} // namespace
