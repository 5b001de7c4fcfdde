/*
 * Turns off the MMU and data cache of an ARM core by loading a four-instruction routine into the
 * project's RAM, running it to a breakpoint on its final branch-to-self and checking where the
 * core stopped. It returns null on success or when the project uses no RAM, otherwise a message
 * kept in a thread-local string.
 */
#include "platform/Text.h"
#include "platform/Time.h"
#include "project/Project.h"
#include "target/RunCode.h"
#include "target/Target.h"

#include <array>
#include <string>

namespace {

constexpr std::array<uint32_t, 4> kDisableMmuCode = {
    0xEE111F10,  // mrc p15, 0, r1, c1, c0, 0   read the control register
    0xE3C11005,  // bic r1, r1, #5              clear MMU and data cache enable
    0xEE011F10,  // mcr p15, 0, r1, c1, c0, 0   write it back
    0xEAFFFFFE,  // b .                         wait for the breakpoint
};
// Byte offset of the fourth word, the branch-to-self, where breakpoint 0 is set.
constexpr uint32_t kHaltOffset = 12;
constexpr uint32_t kHaltTimeoutMs = 250;

thread_local std::string failure;

const char* Fail(std::string text)
{
    // The returned pointer stays valid until the next Fail on the same thread.
    failure = std::move(text);
    return failure.c_str();
}

}  // namespace

const char* DisableMMU()
{
    const ProjectCPU cpu = PROJECT_GetCPU();
    if (!cpu.UseRAM) {
        return nullptr;
    }
    const VentrixArm& arm = TARGET_Api();
    const uint32_t ram = cpu.RAMAddr;
    std::array<uint8_t, sizeof kDisableMmuCode> code{};
    for (size_t i = 0; i < kDisableMmuCode.size(); ++i) {
        // Stored in the target's byte order so the core fetches the words as listed.
        BYTEORDER_Store32(&code[i * 4], kDisableMmuCode[i], cpu.EndianMode == 1);
    }
    arm.WriteMem(ram, code.size(), code.data());
    std::array<uint8_t, sizeof kDisableMmuCode> readBack{};
    if (arm.ReadMem(ram, readBack.size(), readBack.data()) != 0) {
        return Fail(TEXT_Printf("Failed to read memory @ address 0x%.8X when disabling MMU.", ram));
    }
    // Compared byte by byte; the address of the first differing byte is reported.
    for (size_t i = 0; i < code.size(); ++i) {
        if (readBack[i] != code[i]) {
            return Fail(TEXT_Printf("Memory verification failed @ address 0x%.8X when disabling MMU.",
                                    ram + static_cast<uint32_t>(i)));
        }
    }
    arm.SetBP(0, ram + kHaltOffset);
    arm.WriteReg(VENTRIXARM_ARM_REG_CPSR, 0xD3);  // SVC mode, ARM state, IRQ and FIQ disabled
    arm.WriteReg(VENTRIXARM_ARM_REG_PC, ram);
    arm.GoIntDis();
    const uint32_t start = TIME_GetMs();
    // Polls every millisecond; after 250 ms without a halt the attempt fails.
    while (arm.IsHalted() <= 0) {
        if (TIME_GetMs() - start > kHaltTimeoutMs) {
            return Fail("Timeout while disabling MMU, core does not stop");
        }
        TIME_Sleep(1);
    }
    const uint32_t pc = arm.ReadReg(VENTRIXARM_ARM_REG_PC);
    // A halt anywhere but the breakpoint means the routine did not run to its end.
    if (pc != ram + kHaltOffset) {
        return Fail(TEXT_Printf("PC of target system has unexpected value of 0x%.8X after disabling MMU.", pc));
    }
    return nullptr;
}
