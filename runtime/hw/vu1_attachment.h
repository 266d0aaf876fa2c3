// VU1 as guest memory reaches it. While a VU1 library is installed and the game thread attached, the
// library's data memory stands in for the runtime's own and micro-memory writes are forwarded so that its
// compiled code is dropped; without the library the host's start callback or the runtime's own VU1 run
// the programs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class PS2Memory;
class RuntimeVu1;

// The VU1 library's entries, filled by the host's VU1 glue. Valid when data, write_micro and execute are set.
struct Vu1Hooks {
    void* context = nullptr;
    void (*thread_begin)(void* context, void (*xgkick)(void* memory, const uint8_t* data, uint32_t size),
                         void* user) = nullptr;
    void (*thread_end)(void* context) = nullptr;
    uint8_t* (*data)(void* context) = nullptr;
    void (*write_micro)(void* context, uint32_t offset, const uint8_t* source, uint32_t size) = nullptr;
    void (*set_top)(void* context, uint32_t top, uint32_t itop) = nullptr;
    uint32_t (*execute)(void* context, uint32_t start, uint32_t budget) = nullptr;
    uint32_t (*continue_run)(void* context, uint32_t budget) = nullptr;
    int (*running)(void* context) = nullptr;
    void (*reset)(void* context) = nullptr;
};

void vu1_xgkick_callback(void* memory, const uint8_t* data, uint32_t size);

class Vu1Attachment {
public:
    explicit Vu1Attachment(PS2Memory& memory);
    ~Vu1Attachment();
    Vu1Attachment(const Vu1Attachment&) = delete;
    Vu1Attachment& operator=(const Vu1Attachment&) = delete;

    // The runtime's own VU1 data memory (null once released) becomes the one in use; the library's is unbound.
    void useOwnData(uint8_t* own);
    // The VU1 data memory in use.
    uint8_t* data() const { return active_; }
    bool libraryDataBound() const { return dataBound_; }

    void installHooks(const Vu1Hooks* hooks);
    void attach();
    void detach();
    void runProgram(uint32_t start, uint32_t top, uint32_t itop);
    void start(uint32_t address, uint32_t top, uint32_t itop);
    void notifyMicroWrite(uint32_t offset, uint32_t count);
    void setStartCallback(std::function<void(uint32_t, uint32_t, uint32_t)> start);
    // Made at its first use.
    RuntimeVu1& runtimeVu1();

private:
    PS2Memory& memory_;
    Vu1Hooks hooks_{};
    bool installed_ = false;
    bool attached_ = false;
    bool dataBound_ = false;
    uint8_t* own_ = nullptr;
    uint8_t* active_ = nullptr;
    std::function<void(uint32_t, uint32_t, uint32_t)> startCallback_;
    std::unique_ptr<RuntimeVu1> runtimeVu1_;
};
