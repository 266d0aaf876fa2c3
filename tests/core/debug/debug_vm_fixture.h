// An empty breakpoint store and the debugger's pause wired to the VM manager's state, as the boot wires it.
#pragma once

#include "core/VMManager/VMManager.h"
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/debug/interfaces/DebugInterface.h"

#include <gtest/gtest.h>

class DebugVmTest : public ::testing::Test {
protected:
    void SetUp() override {
        BreakPointsClear();
        debugVmHooks.is_paused = [] { return VMManager::GetState() == VMState::Paused; };
        debugVmHooks.set_paused = VMManager::SetPaused;
    }
    void TearDown() override {
        BreakPointsClear();
        VMManager::SetState(VMState::None);
        debugVmHooks = {};
    }
};
